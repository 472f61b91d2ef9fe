#pragma once
// Valtrove's main window: the list of protected files in the storage
// folder, and the store, restore, delete and folder actions.
#include <QLocale>
#include <QString>
#include <string>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DropFiles.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TCustomPanel.h"
#include "platform/vcl/TForm.h"
#include "platform/vcl/TImageList.h"
#include "tool/skin/GraphButton.h"
#include "tool/skin/RoundFormEx.h"

class TFormMain : public Vcl::TForm {
 public:
  explicit TFormMain(Vcl::TComponent* AOwner);
  ~TFormMain() override;

  Vcl::TToolBar* ToolBar1;
  Vcl::TToolButton* ToolButton1;
  Vcl::TToolButton* ToolButton2;
  Vcl::TToolButton* ToolButton4;
  Vcl::TToolButton* ToolButton5;
  Vcl::TPanel* PathPanel;
  Vcl::TStaticText* PathStaticText;
  Vcl::TEdit* PathEdit;
  Vcl::TButton* SelDirButton;
  TGraphButton* HomeButton;
  Vcl::TListView* FileListView;
  Vcl::TStatusBar* StatusBar1;
  Vcl::TImageList* ImageList;
  Vcl::TImageList* IconImageList;
  Vcl::TOpenDialog* OpenDialog;
  Vcl::TSaveDialog* SaveDialog;
  TRoundFormEx* RoundFormEx;

  void FormShow(Vcl::TObject* Sender);
  void ToolButton1Click(Vcl::TObject* Sender);
  void ToolButton2Click(Vcl::TObject* Sender);
  void ToolButton5Click(Vcl::TObject* Sender);
  void SelDirButtonClick(Vcl::TObject* Sender);
  void PathEditKeyPress(Vcl::TObject* Sender, char16_t& Key);
  void HomeButtonClick(Vcl::TObject* Sender);

  // Refuses a folder that does not exist (a box; the old one stays).
  void SetStoragePath(const QString& path);
  void RefreshFileList();
  static bool IsCardInserted();
  void StoreFile(const std::string& source);
  void RestoreFile(const std::string& protectedPath, const std::string& target);
  void OpenFile(const std::string& path);

  QString InstallFolder() const { return FInstallFolder; }
  QString StorageFolder() const { return FStorageFolder; }
  // InstallFolder followed by "SecureData"; empty when there is no
  // install folder, so that nothing lands in the file-system root.
  QString DefaultStorageFolder() const;
  // The file names behind the list's rows, as the file system has them.
  const std::vector<std::string>& ListedNames() const { return FListedNames; }

 protected:
  void WndProc(Vcl::TMessage& Message) override;

 private:
  void WMDropFiles(Vcl::HDROP drop);
  void BuildControls();
  std::string StorageFolderBytes() const;
  std::string InStorage(const std::string& name) const;
  // A box that tells which file could not be deleted.
  void DeleteOrReport(const std::string& path);
  bool RefuseWithoutFolder();

  QString FInstallFolder;
  QString FStorageFolder;
  std::vector<std::string> FListedNames;
};

// The protected files in a folder: names that end in the mask's extension
// ("*.qv", without regard to case), folders included, sorted by name
// without regard to case. Answers how many.
int ListFiles(const std::string& folder, const char* mask, std::vector<std::string>& names);
// The size column: whole KiB rounded up, in 64 bits.
QString SizeText(int64_t size);
// The window library's DateTimeToStr: the user's short date, long time.
QString DateTimeToStr(const QDateTime& when, const QLocale& locale = QLocale::system());
