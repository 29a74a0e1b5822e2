// The upgrade window as a benchmark's child process makes it: the open dialog answers with
// the benchmark's file, a message box goes to standard error, and the window and its checking
// form are the program's own for as long as this object lives. Make it after QApplication.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "shell/Main.h"
#include "shell/checking.h"
#include "views/qt/ViewEventLoop.h"
#include "views/qt/Views.h"

namespace bench {

struct BenchWindow {
  explicit BenchWindow(const std::string& file) {
    platform::UseWidgetViews();  // the benchmarks measure the shown window, widgets and all
    platform::UseViewEventLoop();
    SetOpenDialogHandler([file](const TOpenDialog&) -> std::optional<std::string> { return file; });
    SetMessageBoxHandler([](const TMessageBoxRequest& box) {
      std::fprintf(stderr, "box: %s: %s\n", box.caption.c_str(), box.text.c_str());
    });
    form = std::make_unique<TTarvikUPSForm>();
    TarvikUPSForm = form.get();
    checking = std::make_unique<TFormChecking>();
    FormChecking = checking.get();
  }
  ~BenchWindow() {
    FormChecking = nullptr;
    TarvikUPSForm = nullptr;
    SetMessageBoxHandler(nullptr);
    SetOpenDialogHandler(nullptr);
  }
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  std::unique_ptr<TTarvikUPSForm> form;
  std::unique_ptr<TFormChecking> checking;
};

}  // namespace bench
