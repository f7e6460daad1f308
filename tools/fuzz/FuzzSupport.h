// What the fuzz targets of the engine share: a settings object and an engine
// whose log goes to a scratch folder, made once per process, and a view that
// draws nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/Globals.h"
#include "engine/RavoGlobals.h"
#include "network/Ravo.h"

namespace ravo::fuzz {

class NullView : public TRavoView {
 public:
  void ConsoleAdd(const std::string&) override {}
  void RowsChanged() override {}
  void SetEditButtonsEnabled(bool) override {}
  void CloseWindow() override {}
  void ShowRetirementMessage(const std::string&) override {}
  void SetSmoothScrolling(bool) override {}
};

// A folder of the process's own under the system's temporary folder.
inline std::string ScratchFolder(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() / ("ravo-fuzz-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return (path / "").string();
}

struct Engine {
  explicit Engine(const std::string& name) : globals(RegistryRoot::CurrentUser) {
    EngineSetup setup;
    setup.logFolder = ScratchFolder(name);
    setup.fallbackLogFolder = setup.logFolder;
    // No request ever leaves: a started GET does nothing.
    setup.startGet = [](HttpClient&) {};
    engine = std::make_unique<TRavoGlobals>(globals, std::move(setup));
  }
  // The log grows with every input: keep it small.
  void EmptyLog() {
    std::error_code ignored;
    std::filesystem::resize_file(engine->Log().Path(), 0, ignored);
  }
  TGlobals globals;
  std::unique_ptr<TRavoGlobals> engine;
};

}  // namespace ravo::fuzz
