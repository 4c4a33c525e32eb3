// The FFGL 2.x binary interface as a host sees it: scalar types, function codes, result codes,
// parameter and capability codes, and the records the host passes through plugMain. Layouts
// are fixed by the hosts already in the field, so every size and offset is checked below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ffgl {

using FFUInt32 = std::uint32_t;
using FFUInt64 = std::uint64_t;
using FFResult = std::uint32_t;
using GLuintAbi = std::uint32_t;  // GL object names as the host passes them

// Eight bytes on 64-bit hosts. Scalars travel in the low 32 bits only: the upper half of an
// incoming scalar is garbage and must not be read.
union FFMixed {
  FFUInt32 uintValue;
  void* pointerValue;
};

using InstanceId = void*;

constexpr FFResult kSuccess = 0;
constexpr FFResult kFail = 0xFFFFFFFFu;
constexpr FFUInt32 kTrue = 1;
constexpr FFUInt32 kFalse = 0;
constexpr FFUInt32 kInputInUse = 1;
constexpr FFUInt32 kUsageStandard = 0;

enum FunctionCode : FFUInt32 {
  kGetInfo = 0,
  kInitialiseLegacy = 1,  // FFGL 1.x hosts call this; failing it keeps them away from us
  kDeinitialise = 2,
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kGetExtendedInfo = 13,
  kGetParameterType = 15,
  kGetInputStatus = 16,
  kProcessOpenGl = 17,
  kInstantiateGl = 18,
  kDeinstantiateGl = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumParameterElements = 31,
  kGetParameterUsage = 32,
  kGetPluginShortName = 33,
  kInitialiseV2 = 34,
  kGetParameterElementName = 35,
  kGetParameterElementValue = 36,
  kSetParameterElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetNumFileParameterExtensions = 43,
  kGetFileParameterExtension = 44,
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kGetNumElementSeparators = 47,
  kGetSeparatorElementIndex = 48,
  kEnablePluginCap = 49,
  kGetParamGroup = 50,
};

enum PluginType : FFUInt32 { kEffect = 0, kSource = 1, kMixer = 2 };

// Parameter type numbers the host receives from code 15.
enum ParamTypeCode : FFUInt32 {
  kTypeBoolean = 0,
  kTypeEvent = 1,
  kTypeStandard = 10,
  kTypeOption = 11,
  kTypeBuffer = 12,
  kTypeInteger = 13,
  kTypeFile = 14,
  kTypeText = 100,
  kTypeHue = 200,
  kTypeSaturation = 201,
  kTypeBrightness = 202,
  kTypeAlpha = 203,
};

// Text-valued types travel as char* through codes 6, 8 and 9; all others as float bits.
constexpr bool isTextType(FFUInt32 type) { return type == kTypeText || type == kTypeFile; }

enum CapabilityCode : FFUInt32 {
  kCapSetTime = 5,
  kCapMinimumInputFrames = 10,
  kCapMaximumInputFrames = 11,
  kCapTopLeftTextureOrientation = 16,
};

// Pending event flags, collected by the host through code 46.
constexpr FFUInt64 kEventVisibility = 0x01;
constexpr FFUInt64 kEventDisplayName = 0x02;
constexpr FFUInt64 kEventValue = 0x04;
constexpr FFUInt64 kEventElements = 0x08;

struct PluginInfoStruct {
  FFUInt32 apiMajorVersion;
  FFUInt32 apiMinorVersion;
  char pluginUniqueId[4];  // not NUL-terminated
  char pluginName[16];     // not NUL-terminated when all 16 bytes are used
  FFUInt32 pluginType;
};

struct PluginExtendedInfoStruct {
  FFUInt32 pluginMajorVersion;
  FFUInt32 pluginMinorVersion;
  const char* description;
  const char* about;
  FFUInt32 freeFrameExtendedDataSize;
  void* freeFrameExtendedDataBlock;
};

// Output pixels; x, y is the lower-left corner.
struct ViewportStruct {
  GLuintAbi x;
  GLuintAbi y;
  GLuintAbi width;
  GLuintAbi height;
};

// The used part of a texture may be smaller than its allocation (hardware size).
struct TextureStruct {
  FFUInt32 width;
  FFUInt32 height;
  FFUInt32 hardwareWidth;
  FFUInt32 hardwareHeight;
  GLuintAbi handle;
};

struct ProcessOpenGLStruct {
  FFUInt32 numInputTextures;
  TextureStruct** inputTextures;  // entries may be null
  GLuintAbi hostFbo;
};

struct SetParameterStruct {
  FFUInt32 parameterNumber;
  FFMixed newParameterValue;
};

struct SetBeatInfoStruct {
  float bpm;
  float barPhase;  // position in the current bar, 0..1
};

struct SetHostInfoStruct {
  const char* name;
  const char* version;
};

struct RangeStruct {
  float min;
  float max;
};

struct GetRangeStruct {
  FFUInt32 parameterNumber;
  RangeStruct range;
};

struct StringBufferStruct {
  char* address;
  FFUInt32 maxToWrite;  // characters, without a terminator (none is written)
};

struct GetStringStruct {
  FFUInt32 parameterNumber;
  StringBufferStruct stringBuffer;
};

struct GetThumbnailStruct {
  FFUInt32 width;
  FFUInt32 height;
  void* rgbaPixelBuffer;
};

struct GetParameterElementNameStruct {
  FFUInt32 parameterNumber;
  FFUInt32 elementNumber;
};

struct GetParameterElementValueStruct {
  FFUInt32 parameterNumber;
  FFUInt32 elementNumber;
};

struct SetParameterElementValueStruct {
  FFUInt32 parameterNumber;
  FFUInt32 elementNumber;
  FFMixed newParameterValue;
};

struct GetSeparatorElementIndexStruct {
  FFUInt32 parameterNumber;
  FFUInt32 separatorIndex;
};

struct GetFileParameterExtensionStruct {
  FFUInt32 parameterNumber;
  FFUInt32 extensionNumber;
};

struct ParamEventStruct {
  FFUInt32 parameterNumber;
  FFUInt64 eventFlags;
};

struct GetParamEventsStruct {
  FFUInt32 numEvents;  // in: capacity of events; out: count written (or pending, if events is null)
  ParamEventStruct* events;
};

using LogCallback = void (*)(const char* message);

#if defined(_WIN32)
#define FFGL_CALL __stdcall
#else
#define FFGL_CALL
#endif

using PlugMainFunction = FFMixed(FFGL_CALL*)(FFUInt32 functionCode, FFMixed inputValue,
                                             InstanceId instanceId);
using SetLogCallbackFunction = void(FFGL_CALL*)(LogCallback callback);

static_assert(sizeof(void*) == 8, "FFGL hosts are 64-bit");
static_assert(sizeof(FFMixed) == 8 && alignof(FFMixed) == 8);
static_assert(sizeof(PluginInfoStruct) == 32);
static_assert(offsetof(PluginInfoStruct, apiMinorVersion) == 4);
static_assert(offsetof(PluginInfoStruct, pluginUniqueId) == 8);
static_assert(offsetof(PluginInfoStruct, pluginName) == 12);
static_assert(offsetof(PluginInfoStruct, pluginType) == 28);
static_assert(sizeof(PluginExtendedInfoStruct) == 40);
static_assert(offsetof(PluginExtendedInfoStruct, description) == 8);
static_assert(offsetof(PluginExtendedInfoStruct, about) == 16);
static_assert(offsetof(PluginExtendedInfoStruct, freeFrameExtendedDataSize) == 24);
static_assert(offsetof(PluginExtendedInfoStruct, freeFrameExtendedDataBlock) == 32);
static_assert(sizeof(ViewportStruct) == 16);
static_assert(sizeof(TextureStruct) == 20);
static_assert(offsetof(TextureStruct, handle) == 16);
static_assert(sizeof(ProcessOpenGLStruct) == 24);
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8);
static_assert(offsetof(ProcessOpenGLStruct, hostFbo) == 16);
static_assert(sizeof(SetParameterStruct) == 16);
static_assert(offsetof(SetParameterStruct, newParameterValue) == 8);
static_assert(sizeof(SetBeatInfoStruct) == 8);
static_assert(offsetof(SetBeatInfoStruct, barPhase) == 4);
static_assert(sizeof(SetHostInfoStruct) == 16);
static_assert(offsetof(SetHostInfoStruct, version) == 8);
static_assert(sizeof(RangeStruct) == 8);
static_assert(sizeof(GetRangeStruct) == 12);
static_assert(offsetof(GetRangeStruct, range) == 4);
static_assert(sizeof(StringBufferStruct) == 16);
static_assert(offsetof(StringBufferStruct, maxToWrite) == 8);
static_assert(sizeof(GetStringStruct) == 24);
static_assert(offsetof(GetStringStruct, stringBuffer) == 8);
static_assert(sizeof(GetThumbnailStruct) == 16);
static_assert(offsetof(GetThumbnailStruct, rgbaPixelBuffer) == 8);
static_assert(sizeof(GetParameterElementNameStruct) == 8);
static_assert(sizeof(GetParameterElementValueStruct) == 8);
static_assert(sizeof(SetParameterElementValueStruct) == 16);
static_assert(offsetof(SetParameterElementValueStruct, newParameterValue) == 8);
static_assert(sizeof(GetSeparatorElementIndexStruct) == 8);
static_assert(sizeof(GetFileParameterExtensionStruct) == 8);
static_assert(sizeof(ParamEventStruct) == 16);
static_assert(offsetof(ParamEventStruct, eventFlags) == 8);
static_assert(sizeof(GetParamEventsStruct) == 16);
static_assert(offsetof(GetParamEventsStruct, events) == 8);

}  // namespace ffgl
