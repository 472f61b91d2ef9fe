/*
 * Runs the main window: it lists the "*.qv" files of one storage folder and stores, restores or
 * deletes them. Storing and restoring need a card and a TPasswordForm that ends with mrOk before
 * EncodeFile or DecodeFile does the work; deleting asks a question and compares the card's
 * certificate instead. SetStoragePath chooses FStorageFolder, and RefreshFileList rebuilds the
 * rows together with FListedNames, which holds the byte name behind each row at the same index.
 * Paths are bytes in file calls and QString in the controls and the registry.
 */
#include "tool/forms/TFormMain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <strings.h>

#include "cardmods/Vexfold/Vexfold.h"
#include "foundation/io/Exception.h"
#include "foundation/io/FileStream.h"
#include "platform/vcl/DesktopOpen.h"
#include "platform/vcl/TRegistry.h"
#include "tool/ProtectedFile.h"
#include "tool/forms/FormText.h"
#include "tool/forms/TMsgForm.h"
#include "tool/forms/TPasswordForm.h"
#include "tool/forms/ToolArt.h"
#include "tool/skin/SkinArt.h"

using namespace Vcl;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

const char* const kInsertCard = "請確定已插入自然人憑證.";
const char* const kFolderError = "目錄錯誤";
const char* const kNoSuchFolder = "您輸入的路徑不存在.";

// A folder that already ends in a slash gets no second one. An empty folder also gives "/name", a
// path at the root, so a storage folder must be set before names are joined to it.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string FilePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension with its point, as the window library's ExtractFileExt.
std::string ExtensionOf(const std::string& name) {
  // The last dot counts only when it stands after the last slash: "a.b/c" gives an empty string,
  // "x.tar.gz" gives ".gz", and ".profile" is extension as a whole.
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return name.substr(dot);
}

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, so a link that leads nowhere still counts as existing and the
  // overwrite question is asked for it.
  return ::lstat(path.c_str(), &st) == 0;
}

bool EndsWithNoCase(const std::string& name, const std::string& tail) {
  // The size test must come first: for a name shorter than the tail, the pointer would start
  // before the string. Case is ignored, so "A.QV" matches ".qv".
  return name.size() >= tail.size() && strcasecmp(name.c_str() + name.size() - tail.size(), tail.c_str()) == 0;
}

// Removes the dropped files' handle however the handler ends.
struct TDropGuard {
  HDROP drop;
  ~TDropGuard() { DragFinish(drop); }
};

}  // namespace

// Fills names with the sorted matches and returns how many there are; the mask "*.qv" becomes the
// tail ".qv". A folder that is empty text or cannot be opened gives 0 and an empty list without an
// error. Entries are matched by name alone, so a subfolder or a link with that ending is listed
// too.
int ListFiles(const std::string& folder, const char* mask, std::vector<std::string>& names) {
  names.clear();
  // Only the "*.ext" form is asked for.
  const std::string tail = mask && mask[0] == '*' ? std::string(mask + 1) : std::string(mask ? mask : "");
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) return 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (EndsWithNoCase(name, tail)) names.push_back(name);
  }
  ::closedir(dir);
  // A folder's listing order is arbitrary on Linux.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Names are compared as they are displayed, without regard to case. Those that tie, such as
    // "A.qv" and "a.qv", fall back to byte order, so the result does not depend on the order
    // readdir gave.
    const int c = QString::compare(DisplayPath(a), DisplayPath(b), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return static_cast<int>(names.size());
}

// Rounds up to whole KB: 1 byte gives (1 + 1023) / 1024 = 1, 1025 bytes give 2, and an empty file
// gives 0.
QString SizeText(int64_t size) { return QString("%1 KB").arg((size + 1023) / 1024); }

namespace {

// The locale's long time format in Qt's letters. Taiwan's names a day
// period ("B"), which Qt does not know and would print as the letter; its
// morning and afternoon ("AP") are what that period shows there.
QString LongTimeFormat(const QLocale& locale) {
  QString format;
  bool quoted = false;
  for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
    // Text between apostrophes is literal in a Qt format, so a B in there is kept. A doubled
    // apostrophe flips the flag twice and leaves it as it was.
    if (c == '\'') quoted = !quoted;
    if (c == 'B' && !quoted) format += "AP";
    else format += c;
  }
  return format;
}

}  // namespace

QString DateTimeToStr(const QDateTime& when, const QLocale& locale) {
  return locale.toString(when, locale.dateFormat(QLocale::ShortFormat) + ' ' + LongTimeFormat(locale));
}

// The order matters: the controls must exist before SetStoragePath writes to PathEdit and fills
// the list, and FInstallFolder must be read before DefaultStorageFolder builds on it.
TFormMain::TFormMain(TComponent* AOwner) : TForm(AOwner) {
  SetName("FormMain");
  BuildControls();

  TRegistry registry;
  QString remembered;
  if (registry.OpenKey(kSettingsKey, true)) {
    // Without a stored InstallPath, the folder the process was started in serves as the base of
    // the default storage folder.
    FInstallFolder = registry.ValueExists("InstallPath") ? registry.ReadString("InstallPath") : QDir::currentPath();
    if (registry.ValueExists("BrowsePath")) remembered = registry.ReadString("BrowsePath");
    registry.CloseKey();
  }
  // A remembered folder that is gone gives way to the default one. If that is missing too,
  // SetStoragePath shows its error box, FStorageFolder stays empty and the list shows nothing.
  SetStoragePath(IsFolder(remembered) ? remembered : DefaultStorageFolder());
  DragAcceptFiles(this, true);
}

TFormMain::~TFormMain() { DestroyComponents(); }

void TFormMain::BuildControls() {
  SetBorderStyle(bsSizeable);
  SetPosition(poScreenCenter);
  SetShowHint(true);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-13);

  ImageList = new TImageList(this);
  ImageList->SetName("ImageList");
  ImageList->SetSize(64, 64);
  ImageList->AddImage(ToolArt::ToolBarStrip());
  IconImageList = new TImageList(this);
  IconImageList->SetName("IconImageList");
  IconImageList->SetSize(24, 24);
  IconImageList->AddImage(ToolArt::ListIcon());

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetImages(ImageList);
  ToolBar1->SetButtonSize(71, 70);
  // b refers to the form's own pointer field, so the handlers can be attached to the buttons below
  // once this has run.
  auto button = [this](TToolButton*& b, const char* name, const char* hint, int image) {
    b = new TToolButton(this);
    b->SetName(name);
    b->SetHint(U(hint));
    b->SetImageIndex(image);
    b->SetParent(ToolBar1);
  };
  button(ToolButton1, "ToolButton1", "加密儲存", ToolArt::tpStore);
  button(ToolButton2, "ToolButton2", "解密取出", ToolArt::tpRestore);
  ToolButton4 = new TToolButton(this);
  ToolButton4->SetName("ToolButton4");
  ToolButton4->SetStyle(tbsSeparator);
  ToolButton4->SetParent(ToolBar1);
  button(ToolButton5, "ToolButton5", "刪除加密檔", ToolArt::tpDelete);
  ToolButton1->OnClick = [this](TObject* s) { ToolButton1Click(s); };
  ToolButton2->OnClick = [this](TObject* s) { ToolButton2Click(s); };
  ToolButton5->OnClick = [this](TObject* s) { ToolButton5Click(s); };

  PathPanel = new TPanel(this);
  PathPanel->SetName("PathPanel");
  PathPanel->SetHeight(29);
  PathPanel->SetAlign(alTop);
  PathPanel->SetParent(this);

  PathStaticText = new TStaticText(this);
  PathStaticText->SetName("PathStaticText");
  PathStaticText->SetCaption(U("   路徑:"));
  PathStaticText->SetWidth(56);
  PathStaticText->SetAlign(alLeft);
  PathStaticText->SetParent(PathPanel);

  HomeButton = new TGraphButton(this);
  HomeButton->SetName("HomeButton");
  HomeButton->SetHint(U("回到預設路徑"));
  HomeButton->SetWidth(39);
  HomeButton->SetAlign(alRight);
  {
    TBitmap strip;
    strip.SetImage(ToolArt::HomeButtonStrip(39, 27));
    HomeButton->SetButtonGraph(&strip);
    HomeButton->SetGraphCount(4);
  }
  HomeButton->SetParent(PathPanel);
  HomeButton->OnClick = [this](TObject* s) { HomeButtonClick(s); };

  SelDirButton = new TButton(this);
  SelDirButton->SetName("SelDirButton");
  SelDirButton->SetCaption("...");
  SelDirButton->SetHint(U("選擇路徑"));
  SelDirButton->SetWidth(37);
  SelDirButton->SetAlign(alRight);
  SelDirButton->SetParent(PathPanel);
  SelDirButton->OnClick = [this](TObject* s) { SelDirButtonClick(s); };

  PathEdit = new TEdit(this);
  PathEdit->SetName("PathEdit");
  PathEdit->SetBorderStyle(bsNoBorder);
  PathEdit->SetAlign(alClient);
  PathEdit->SetParent(PathPanel);
  PathEdit->OnKeyPress = [this](TObject* s, char16_t& k) { PathEditKeyPress(s, k); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);

  FileListView = new TListView(this);
  FileListView->SetName("FileListView");
  FileListView->AddColumn(U("名稱"), 180);
  FileListView->AddColumn(U("修改日期"), 180);
  FileListView->AddColumn(U("大小"), 100, taRightJustify);
  FileListView->SetRowSelect(true);
  FileListView->SetReadOnly(true);
  FileListView->SetSmallImages(IconImageList);
  FileListView->SetAlign(alClient);
  FileListView->SetParent(this);

  OpenDialog = new TOpenDialog(this);
  OpenDialog->SetName("OpenDialog");
  OpenDialog->Filter = "*.*|*";
  SaveDialog = new TSaveDialog(this);
  SaveDialog->SetName("SaveDialog");
  SaveDialog->DefaultExt = "doc";

  // The frame chains the form's own show handler, so that comes first.
  OnShow = [this](TObject* s) { FormShow(s); };
  RoundFormEx = new TRoundFormEx(this);
  RoundFormEx->BeginLoading();
  SkinArt::Apply(*RoundFormEx, SkinArt::TSkinKind::MainWindow);
  RoundFormEx->EndLoading();
  SetCaption(U("自然人憑證檔案加解密工具"));
  RecalcNonClient();
  SetClientSize(551, 435);
  SetMinimumSize(320, 200);
}

QString TFormMain::DefaultStorageFolder() const {
  // An empty install folder gives an empty path, not "/SecureData"; SetStoragePath then refuses it
  // through IsFolder.
  if (FInstallFolder.isEmpty()) return QString();
  return FInstallFolder.endsWith('/') ? FInstallFolder + "SecureData" : FInstallFolder + "/SecureData";
}

std::string TFormMain::StorageFolderBytes() const { return PathBytes(FStorageFolder); }

std::string TFormMain::InStorage(const std::string& name) const { return JoinPath(StorageFolderBytes(), name); }

void TFormMain::FormShow(TObject*) { RefreshFileList(); }

// Takes over path only if it is an existing folder, and then keeps it as BrowsePath for the next
// start. Otherwise the edit goes back to the folder in use and an error box is shown. The list is
// read again in both cases.
void TFormMain::SetStoragePath(const QString& path) {
  if (IsFolder(path)) {
    PathEdit->SetText(path);
    FStorageFolder = path;
    TRegistry registry;
    if (registry.OpenKey(kSettingsKey, true)) registry.WriteString("BrowsePath", path);
  } else {
    PathEdit->SetText(FStorageFolder);
    ShowTitledMessageForm(U(kFolderError), U(kNoSuchFolder));
  }
  RefreshFileList();
}

void TFormMain::RefreshFileList() {
  FileListView->Clear();
  FListedNames.clear();
  // Without a folder nothing is listed (never the file-system root).
  if (FStorageFolder.isEmpty()) return;
  ListFiles(StorageFolderBytes(), "*.qv", FListedNames);
  // Each name gets its row, even when the file cannot be opened or is not a regular one; such a
  // row just lacks date and size. Skipping a name here would shift the rows against FListedNames,
  // and a click would then act on the wrong file.
  for (const std::string& name : FListedNames) {
    TListItem* row = FileListView->Add();
    row->SetCaption(DisplayPath(name));
    row->SetImageIndex(0);
    // Only a file that opens for reading gets its date and size; not
    // blocking, so that a pipe does not stall the list, and not through a
    // link, which may lead anywhere (a device).
    const int fd = ::open(InStorage(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) continue;
    row->AddSubItem(DateTimeToStr(QDateTime::fromSecsSinceEpoch(st.st_mtime)));
    row->AddSubItem(SizeText(static_cast<int64_t>(st.st_size)));
  }
}

bool TFormMain::IsCardInserted() { return TPasswordForm::IsCardInserted(); }

bool TFormMain::RefuseWithoutFolder() {
  // True means that the refusal has already been shown and the caller only has to return.
  if (!FStorageFolder.isEmpty()) return false;
  ShowTitledMessageForm(U(kFolderError), U(kNoSuchFolder));
  return true;
}

// A failure is shown but not returned, so callers carry on; RestoreFile, for example, still opens
// the restored file.
void TFormMain::DeleteOrReport(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return;
  ShowTitledMessageForm(U("刪除檔案錯誤"), U("無法刪除檔案:") + DisplayPath(path) + "\n" +
                                               QString::fromLocal8Bit(std::strerror(errno)));
}

void TFormMain::ToolButton1Click(TObject*) {
  if (RefuseWithoutFolder()) return;
  if (!IsCardInserted()) {
    ShowMessageForm(U(kInsertCard));
    return;
  }
  if (!OpenDialog->Execute()) return;
  StoreFile(PathBytes(OpenDialog->FileName));
  RefreshFileList();
}

// Shared by the toolbar button and the drop handler. A source "/a/b.txt" goes to "b.txt.qv" in the
// storage folder. The source is deleted only after EncodeFile has answered true, and the dialog
// object is kept until then because its check box is read last.
void TFormMain::StoreFile(const std::string& source) {
  auto dialog = std::make_unique<TPasswordForm>(this, true);
  if (dialog->ShowModal() != mrOk) return;
  const std::string target = InStorage(FilePart(source) + ".qv");
  if (Exists(target) &&
      ShowQueryForm(U("檔案已存在"), U("檔案:") + DisplayPath(target) + U(" 已存在,確定要覆蓋嗎?")) == mrCancel)
    return;
  if (EncodeFile(source.c_str(), target.c_str()) && dialog->GetDeleteChecked()) DeleteOrReport(source);
}

void TFormMain::WMDropFiles(HDROP drop) {
  TDropGuard finish{drop};
  // This index asks for the number of dropped files instead of a name.
  const uint32_t count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  if (RefuseWithoutFolder()) return;
  if (!IsCardInserted()) {
    ShowMessageForm(U(kInsertCard));
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Each name whole, however long.
    std::string path(DragQueryFileA(drop, i, nullptr, 0), '\0');
    // The size passed counts the terminating zero, which lands in the place a std::string keeps
    // behind its last character.
    DragQueryFileA(drop, i, path.data(), static_cast<uint32_t>(path.size() + 1));
    // Each file brings up its own password dialog; cancelling one moves on to the next file and
    // does not end the loop.
    StoreFile(path);
  }
  RefreshFileList();
}

void TFormMain::ToolButton2Click(TObject*) {
  TListItem* row = FileListView->Selected();
  if (!row) {
    ShowTitledMessageForm(U("錯誤"), U("請先選擇欲解密檔案"));
    return;
  }
  if (!IsCardInserted()) {
    ShowMessageForm(U(kInsertCard));
    return;
  }
  // The name comes from FListedNames and not from the caption, which is display text and may not
  // turn back into the same bytes.
  const std::string listed = FListedNames.at(static_cast<size_t>(row->Index()));
  // Cuts the three characters of ".qv": "a.txt.qv" gives "a.txt", and a file called just ".qv"
  // gives an empty name.
  const std::string name = listed.size() > 3 ? listed.substr(0, listed.size() - 3) : std::string();
  const std::string ext = ExtensionOf(name);
  SaveDialog->FileName = DisplayPath(FilePart(name));
  // For "a.txt" the filter is "*.txt|*.txt"; without an extension it is "*|*", which matches any
  // name.
  SaveDialog->Filter = DisplayPath("*" + ext) + "|" + DisplayPath("*" + ext);
  SaveDialog->FilterIndex = 1;
  // A typed name without extension gets the stored file's; the offered
  // name is restored as it is.
  SaveDialog->DefaultExt = DisplayPath(ext.empty() ? ext : ext.substr(1));
  if (!SaveDialog->Execute()) return;
  RestoreFile(InStorage(listed), PathBytes(SaveDialog->FileName));
  RefreshFileList();
}

void TFormMain::RestoreFile(const std::string& protectedPath, const std::string& target) {
  auto dialog = std::make_unique<TPasswordForm>(this, false);
  if (dialog->ShowModal() != mrOk) return;
  if (Exists(target) &&
      ShowQueryForm(U("檔案已存在"), U("檔案:") + DisplayPath(target) + U(" 已存在,確定要覆蓋嗎?")) == mrCancel)
    return;
  // Nothing is deleted or opened unless the restore succeeded, so the protected file remains when
  // DecodeFile fails.
  if (!DecodeFile(protectedPath.c_str(), target.c_str())) return;
  if (dialog->GetDeleteChecked()) DeleteOrReport(protectedPath);
  if (dialog->GetOpenChecked()) OpenFile(target);
}

void TFormMain::OpenFile(const std::string& path) { OpenDocument(path); }

void TFormMain::ToolButton5Click(TObject*) {
  TListItem* row = FileListView->Selected();
  if (!row) {
    ShowTitledMessageForm(U("錯誤"), U("請先選擇欲刪除之加密檔案"));
    return;
  }
  // Taken before the question: the list may be rebuilt while it is open
  // (a show of the window), which frees the row.
  const std::string path = InStorage(FListedNames.at(static_cast<size_t>(row->Index())));
  // The caption is read while the question's text is put together, before the box opens. From then
  // on only path may be used, not row.
  if (ShowQueryForm(U("刪除檔案"), U("確定要刪除檔案:") + row->Caption() + U(" 嗎?")) != mrOk) return;
  try {
    // The card must hold the certificate stored in the file; no PIN.
    const std::unique_ptr<UFC::FileStream> file = OpenProtectedFile(path.c_str());
    char header[kProtectedHeaderSize];
    int got = 0;
    // Moves the stream past the header to the certificate block that VerifyCertificate expects. A
    // read may bring fewer bytes than asked, hence the loop. If the file ends early the loop
    // stops, and VerifyCertificate then raises because it finds no length.
    while (got < kProtectedHeaderSize) {
      const int n = file->Read(header + got, kProtectedHeaderSize - got);
      if (n <= 0) break;
      got += n;
    }
    // Raises when the card's certificate differs from the stored one, which leads to the handler
    // below and past the deletion.
    VerifyCertificate(*file);
    file->Close();
  } catch (const UFC::Exception& e) {
    // A file that OpenProtectedFile refuses, such as a link or a folder, ends here too and is left
    // in place.
    ShowTitledMessageForm(U("刪除檔案錯誤"), ExceptionText(e));
    return;
  }
  DeleteOrReport(path);
  RefreshFileList();
}

void TFormMain::SelDirButtonClick(TObject*) {
  QString folder = FStorageFolder;
  if (!BrowseForFolder(U("請選擇加密後檔案存放路徑"), folder)) return;
  // An empty choice gets its own message here and never reaches SetStoragePath, so the current
  // folder and the list stay untouched.
  if (folder.isEmpty()) {
    ShowTitledMessageForm(U(kFolderError), U("您選擇的不是有效的路徑"));
    return;
  }
  SetStoragePath(folder);
}

void TFormMain::PathEditKeyPress(TObject*, char16_t& Key) {
  // 13 is the carriage return of the Enter key; the path is checked only then, not while it is
  // being typed.
  if (Key == 13) SetStoragePath(PathEdit->Text());
}

// If the default folder does not exist, SetStoragePath reports it and the folder in use stays.
void TFormMain::HomeButtonClick(TObject*) { SetStoragePath(DefaultStorageFolder()); }

void TFormMain::WndProc(TMessage& Message) {
  if (Message.Msg == WM_DROPFILES) {
    WMDropFiles(reinterpret_cast<HDROP>(Message.WParam));
    // The message is not passed on to TForm, because WMDropFiles has already released the drop
    // handle when it returns.
    return;
  }
  TForm::WndProc(Message);
}
