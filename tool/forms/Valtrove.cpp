#include "tool/forms/Valtrove.h"

#include <string>

#include "platform/vcl/TApplication.h"
#include "tool/forms/TFormMain.h"
#include "tool/forms/TMsgForm.h"

namespace {
// Kept as the program was started with it; nothing reads it, so opening a
// protected file from the desktop only starts the tool.
std::string gCommandLine;
}  // namespace

int RunValtrove(int argc, char** argv, const std::function<void()>& beforeRun) {
  for (int i = 0; i < argc; ++i) gCommandLine += (i ? " " : "") + std::string(argv[i]);
  Vcl::TApplication application;
  Vcl::CallGuarded([&] {
    Vcl::Application->Initialize(&argc, argv);
    Vcl::Application->Title = QString::fromUtf8("自然人憑證檔案加解密工具");
    TFormMain* FormMain = nullptr;
    Vcl::Application->CreateForm(FormMain);
    // Made and never shown.
    TMsgForm* MsgForm = nullptr;
    Vcl::Application->CreateForm(MsgForm);
    if (beforeRun) beforeRun();
    Vcl::Application->Run();
  });
  return 0;
}
