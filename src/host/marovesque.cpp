#include "host/marovesque.h"

#include "host/params.h"

Marovesque::Marovesque() : fx::FxPlugin(kPluginDesc) {}

Marovesque::~Marovesque() = default;

bool Marovesque::onGlInit() { return true; }

void Marovesque::onGlDeinit() {}

void Marovesque::onRender(const fx::FrameInfo&) {}
