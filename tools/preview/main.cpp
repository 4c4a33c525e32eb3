// marovesque: the command-line companion of the plug-in. Each subcommand lives in its own
// source (cmd_<name>.cpp) and receives the arguments after its name.
#include <cstdio>
#include <cstring>

// Looks up the first argument in a table of commands and passes the remaining ones to the matching
// handler, whose return value becomes the exit status. A missing or unknown command prints the
// usage text and returns 2.
int cmdParams(int argc, char** argv);
int cmdSlices(int argc, char** argv);
int cmdScene(int argc, char** argv);
int cmdRender(int argc, char** argv);
int cmdCheck(int argc, char** argv);

namespace {
struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* summary;
};

// One row serves both the lookup and the help text, and usage() lists the rows in this order.
const Command kCommands[] = {
    {"params", cmdParams, "list the plug-in's host parameters"},
    {"slices", cmdSlices, "show the slices the plug-in would read"},
    {"scene", cmdScene, "build the scene geometry on the CPU"},
    {"render", cmdRender, "render frames through the plug-in module"},
    {"check", cmdCheck, "render a frame and measure it against the scene's geometry"},
};

int usage() {
  std::fprintf(stderr, "usage: marovesque <command> [options]\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  %-8s %s\n", c.name, c.summary);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // Skips the program and command names, so a handler's argv[0] is already its first option.
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "marovesque: unknown command '%s'\n", argv[1]);
  return usage();
}
