#include "host/params.h"

#include "ffgl/registration.h"
#include "host/marovesque.h"
#include "slices/slice_source.h"

const fx::PluginDesc kPluginDesc = {kParamTable, kRowCount};

namespace {

ffgl::FFResult createMarovesque(ffgl::Plugin** out) {
  *out = new Marovesque();
  return ffgl::kSuccess;
}

// Host de-initialisation: the module may be unloaded next.
void unloadModule() {
  // No thread of ours may outlive the module's code. A later initialise starts it again.
  SliceSource::instance().stop();
}

ffgl::Registration makeRegistration() {
  ffgl::Registration r;
  r.uniqueId = "q7mZ";
  r.name = "Zorva Marovesque";  // exactly the 16 bytes of the name field, no NUL
  r.apiMajorVersion = 2;
  r.apiMinorVersion = 1;
  r.pluginType = ffgl::kEffect;
  r.pluginMajorVersion = 1;
  r.pluginMinorVersion = 0;
  r.description =
      "Three lines following every Advanced Output slice: outer, moving dashed middle, inner. "
      "https://zorva.example/marovesque";
  r.about = "Zorva Visuals, https://zorva.example";
  r.createInstance = createMarovesque;
  r.unload = unloadModule;
  return r;
}

// Registered while the module loads, before the host can call plugMain.
const bool kRegistered = ffgl::registerPlugin(makeRegistration());

}  // namespace
