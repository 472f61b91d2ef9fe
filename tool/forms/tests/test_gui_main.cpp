// The main window's flows driven through its controls: start-up settings,
// the list, store, restore, delete, dropped files and the storage folder.
#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>

#include "tool/Sigvane.h"
#include "tool/forms/tests/MainFixture.h"

namespace {

// The list's dates are checked in a known locale and time zone. Qt reads
// both once, when first asked, so they are set before the program's main.
[[maybe_unused]] const bool kKnownLocale = [] {
  ::setenv("LC_ALL", "en_US.UTF-8", 1);
  ::setenv("TZ", "UTC", 1);
  return true;
}();

// Restore and delete both report this text, each under its own caption, so tests put the caption
// and a bar before it.
const QString kOtherCard = U("解密失敗!加密時使用的自然人憑證與解密時使用的不同");

TEST_F(MainWindowTest, StartUpTakesTheRememberedOrTheDefaultFolderAndWritesIt) {
  const fs::path other = temp.root / "other";
  fs::create_directories(other);
  const QString defaultFolder = QString::fromStdString(storage.string());
  struct Case {
    const char* name;
    QString browsePath;  // empty: none
    QString expected;
  } cases[] = {
      {"no remembered folder", QString(), defaultFolder},
      {"a remembered folder", QString::fromStdString(other.string()), QString::fromStdString(other.string())},
      {"a remembered folder that is gone", QString::fromStdString((temp.root / "gone").string()), defaultFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case relies on the value being absent. Since every start writes BrowsePath back,
    // that case must stay first; the later ones overwrite what the previous start left.
    if (!c.browsePath.isEmpty()) SetString("BrowsePath", c.browsePath);
    Open();
    EXPECT_EQ(form->InstallFolder(), QString::fromStdString(install.string()));
    EXPECT_EQ(form->StorageFolder(), c.expected);
    EXPECT_EQ(form->PathEdit->Text(), c.expected);
    EXPECT_EQ(ReadString("BrowsePath"), c.expected) << "rewritten at start";
    form.reset();
  }
}

TEST_F(MainWindowTest, WithoutAnyFolderNothingIsListedOrStoredUntilOneIsSet) {
  // No registry at all: no install folder, so no default folder either.
  const fs::path plain = temp.root / "plain";
  { std::ofstream(plain) << "x"; }
  ::setenv("QX_REGISTRY_DIR", (plain / "sub").c_str(), 1);
  // The box comes up while the window is being opened, so its answer has to be queued before Open.
  driver.Then(FormDriver::Click("OKButton"));
  Open();
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("目錄錯誤|您輸入的路徑不存在.")});
  EXPECT_TRUE(form->StorageFolder().isEmpty());
  EXPECT_EQ(form->FileListView->Count(), 0);

  const fs::path source = work / "a.txt";
  Write(source, Sample(10));
  driver.Clear();
  driver.Then(FormDriver::Click("OKButton"));
  Click("ToolButton1");
  driver.Then(FormDriver::Click("OKButton"));
  Drop({source});
  // The click on the tool button has already had its box answered on return, but the one for the
  // drop may come later from the event loop.
  ASSERT_TRUE(WaitFor([&] { return driver.Pending() == 0; }));
  EXPECT_EQ(driver.Boxes(), (std::vector<QString>{U("目錄錯誤|您輸入的路徑不存在."), U("目錄錯誤|您輸入的路徑不存在.")}));
  // The folder is checked before the card is used: neither the button nor the drop got as far as
  // the PIN library.
  EXPECT_TRUE(SigvaneSim::CallLog().empty()) << "no PIN asked";

  // Typing a folder sets it.
  QLineEdit* edit = form->PathEdit->Edit();
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString(storage.string()));
  QTest::keyClick(edit, Qt::Key_Return);
  // The registry folder is still the unusable one at this point, so the typed folder takes effect
  // in the window without depending on being remembered.
  EXPECT_EQ(form->StorageFolder(), QString::fromStdString(storage.string()));
  ::setenv("QX_REGISTRY_DIR", (temp.root / "registry").c_str(), 1);
}

TEST_F(MainWindowTest, TheListShowsOnlyProtectedFilesSortedWithSizesAndDates) {
  // Sizes are rounded up to whole KB: 1 and 1024 bytes both give 1 KB, 1025 gives 2 KB and an
  // empty file stays at 0 KB. The largest, 3221225472 bytes, does not fit a signed 32-bit number
  // and gives 3145728 KB.
  struct File {
    const char* name;
    int64_t size;
    const char* sizeText;
  } files[] = {
      {"b.qv", 1, "1 KB"}, {"A.qv", 0, "0 KB"}, {"c.QV", 1024, "1 KB"}, {"d.qv", 1025, "2 KB"},
      {"big.qv", int64_t{3} << 30, "3145728 KB"},
  };
  for (const File& f : files) {
    const fs::path p = storage / f.name;
    { std::ofstream(p, std::ios::binary); }
    // Extending an empty file leaves a hole, so the 3 GB file takes next to no disk space on file
    // systems that support sparse files.
    ASSERT_EQ(::truncate(p.c_str(), f.size), 0);
    struct utimbuf times {1600000000, 1700000000};  // read long before the last change
    ::utime(p.c_str(), &times);
  }
  { std::ofstream(storage / "note.txt") << "x"; }
  { std::ofstream(storage / "qv") << "x"; }
  Open();
  // The extension counts in either case, so c.QV is listed. note.txt has another extension, and
  // the file called qv has no dot before those letters.
  EXPECT_EQ(Captions(), (std::vector<QString>{"A.qv", "b.qv", "big.qv", "c.QV", "d.qv"}));
  // The modification time in the user's short date and long time format.
  const QString date = U("11/14/23 10:13:20 PM UTC");
  // Every file was given the same modification time, 1700000000, which is 22:13:20 UTC on 14
  // November 2023. A list that took the access time would show a date in 2020 instead.
  for (const File& f : files) {
    const auto found = form->FileListView->Tree()->findItems(f.name, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << f.name;
    EXPECT_EQ(found.first()->text(1), date) << f.name;
    EXPECT_EQ(found.first()->text(2), f.sizeText) << f.name;
  }
  EXPECT_EQ(form->FileListView->ColumnAlignment(2), Vcl::taRightJustify);
  QTreeWidgetItem* header = form->FileListView->Tree()->headerItem();
  EXPECT_EQ(header->text(0), U("名稱"));
  EXPECT_EQ(header->text(1), U("修改日期"));
  EXPECT_EQ(header->text(2), U("大小"));
}

// Each locale's own formats; Taiwan's time format names a day period ("B")
// that is printed as morning or afternoon, not as the letter.
TEST(ListDate, ShortDateAndLongTimeOfTheLocale) {
  // The two zh_TW times lie 43200 seconds, or twelve hours, apart, so they print the same clock
  // digits and differ just in the day period.
  const struct {
    const char* locale;
    qint64 secs;
    const char* text;
  } cases[] = {
      {"en_US", 1700000000, "11/14/23 10:13:20 PM UTC"},
      {"de_DE", 1700000000, "14.11.23 22:13:20 UTC"},
      {"zh_TW", 1700000000, "2023/11/14 下午10:13:20 [UTC]"},
      {"zh_TW", 1699956800, "2023/11/14 上午10:13:20 [UTC]"},
      {"zh_CN", 1700000000, "2023/11/14 UTC 22:13:20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // The locale is passed in, so these cases do not depend on the one set for the program. They
    // do depend on its time zone being UTC.
    EXPECT_EQ(DateTimeToStr(QDateTime::fromSecsSinceEpoch(c.secs), QLocale(c.locale)), U(c.text));
  }
}

TEST_F(MainWindowTest, AFileThatCannotBeReadShowsOnlyItsCaption) {
  { std::ofstream(storage / "locked.qv") << "x"; }
  { std::ofstream(storage / "open.qv") << "x"; }
  ::chmod((storage / "locked.qv").c_str(), 0);
  Open();
  // The superuser reads any file: the list is taken again as a user who
  // may pass through the folders, but not read the locked file.
  const bool asRoot = ::geteuid() == 0;
  // The file system user is changed, not the process's effective user, so the process stays root
  // and can change back. The temporary folder is made with access for its owner alone, so others
  // first need the right to pass through it.
  if (asRoot) {
    ::chmod(temp.root.c_str(), 0711);
    ::setfsuid(65534);
    // setfsuid reports no error; it returns the previous value. A call with -1 changes nothing and
    // so reads back whether the change above took effect.
    ASSERT_EQ(::setfsuid(static_cast<uid_t>(-1)), 65534);
  }
  form->RefreshFileList();
  // Root's access comes back before the checks below, so a failed ASSERT there cannot leave later
  // tests running as the lesser user.
  if (asRoot) ::setfsuid(0);
  QTreeWidget* tree = form->FileListView->Tree();
  // A file that cannot be read keeps its row. Its date and size stay empty, and the row after it
  // is still filled in.
  ASSERT_EQ(Captions(), (std::vector<QString>{"locked.qv", "open.qv"}));
  EXPECT_EQ(tree->topLevelItem(0)->text(1), QString());
  EXPECT_EQ(tree->topLevelItem(0)->text(2), QString());
  EXPECT_FALSE(tree->topLevelItem(1)->text(1).isEmpty());
  EXPECT_EQ(tree->topLevelItem(1)->text(2), "1 KB");
}

// What another user may plant in a shared folder: the list neither follows
// a link nor waits on a pipe; such a row shows only its caption.
TEST_F(MainWindowTest, ALinkAPipeOrASocketShowsOnlyItsCaption) {
  // The same size as plain.qv below, so a list that followed link.qv would show 5 KB in that row
  // and fail the check.
  Write(work / "elsewhere", Sample(5000));
  fs::create_symlink(work / "elsewhere", storage / "link.qv");
  fs::create_symlink(work / "gone", storage / "dangling.qv");
  ASSERT_EQ(::mkfifo((storage / "pipe.qv").c_str(), 0600), 0);
  // A link to the pipe covers both hazards at once: following it would lead to an object whose
  // opening for reading can block.
  fs::create_symlink(storage / "pipe.qv", storage / "pipelink.qv");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sockPath = (storage / "socket.qv").string();
  // sun_path is a fixed array. The strict comparison leaves room for the terminating zero, which
  // the copy below includes with its + 1.
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sockPath.c_str(), sockPath.size() + 1);
  // Binding creates the socket's entry in the folder. The entry outlives the descriptor, so
  // closing the socket does not remove it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_directories(storage / "folder.qv");
  Write(storage / "plain.qv", Sample(5000));
  Open();
  ::close(sock);
  QTreeWidget* tree = form->FileListView->Tree();
  ASSERT_EQ(Captions(), (std::vector<QString>{"dangling.qv", "folder.qv", "link.qv", "pipe.qv", "pipelink.qv",
                                              "plain.qv", "socket.qv"}));
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = tree->topLevelItem(i);
    SCOPED_TRACE(row->text(0).toStdString());
    if (row->text(0) == "plain.qv") {
      // 5000 bytes are a little under 4.9 KB and are rounded up to 5. This row shows that the
      // ordinary file among the special ones is still read.
      EXPECT_EQ(row->text(2), "5 KB");
    } else {
      EXPECT_EQ(row->text(1), QString());
      EXPECT_EQ(row->text(2), QString());
    }
  }
}

TEST_F(MainWindowTest, AnInstallPathEndingInASlashGivesOneSlashBeforeSecureData) {
  // Replaces the path SetUp wrote, which has no slash at its end. Both forms must lead to the same
  // storage folder.
  SetString("InstallPath", QString::fromStdString(install.string()) + "/");
  const QString expected = QString::fromStdString(storage.string());
  Open();
  EXPECT_EQ(form->DefaultStorageFolder(), expected);
  EXPECT_EQ(form->StorageFolder(), expected);
  // The joined path is also remembered, so a doubled slash would be carried into the next start.
  EXPECT_EQ(ReadString("BrowsePath"), expected);
}

TEST_F(MainWindowTest, StoreThenRestoreGivesTheBytesBackAndOpensTheFile) {
  const Bytes data = Sample(200000);
  const fs::path source = work / "a.txt";
  Write(source, data);
  Open();
  StoreThroughTheButton(source);
  ASSERT_TRUE(fs::exists(storage / "a.txt.qv"));
  EXPECT_TRUE(fs::exists(source));
  EXPECT_EQ(Captions(), std::vector<QString>{"a.txt.qv"});

  const fs::path target = work / "back.txt";
  SelectRow("a.txt.qv");
  // The offered name is the row's caption without .qv, and the filter follows from what remains:
  // a.txt.qv gives a.txt and then *.txt.
  driver
      .Then(FormDriver::Inspect(
          [](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            // Inside a lambda a failed ASSERT leaves just the lambda. It guards the pointer uses
            // below, but does not end the test itself.
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->objectName(), "SaveDialog");
            EXPECT_EQ(d->nameFilters(), QStringList{"*.txt (*.txt)"});
            auto* name = d->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), "a.txt");
          },
          FormDriver::ChooseFile(QString::fromStdString(target.string()))))
      .Then(FormDriver::SetChecks(false, true, FormDriver::TypePinAndEnter("123456")));
  Click("ToolButton2");
  EXPECT_EQ(Read(target), data);
  EXPECT_TRUE(fs::exists(storage / "a.txt.qv"));
  // The box for opening the file was checked, so the restored file is handed to the desktop once.
  // The recorder receives the URL in place of a real program.
  ASSERT_EQ(opener.Opened.size(), 1u);
  EXPECT_EQ(opener.Opened[0], QUrl::fromLocalFile(QString::fromStdString(target.string())));
}

TEST_F(MainWindowTest, DeleteAfterStoreAndAfterRestore) {
  const Bytes data = Sample(70000);
  const fs::path source = work / "doc.bin";
  Write(source, data);
  Open();
  // With the delete box checked the source is removed after the store. This also frees its path
  // for the restore below, which therefore raises no overwrite question.
  StoreThroughTheButton(source, true);
  EXPECT_FALSE(fs::exists(source));
  ASSERT_TRUE(fs::exists(storage / "doc.bin.qv"));

  SelectRow("doc.bin.qv");
  driver.Then(FormDriver::ChooseFile(QString::fromStdString(source.string())))
      .Then(FormDriver::SetChecks(true, false, FormDriver::TypePinAndOk("123456")));
  Click("ToolButton2");
  // Deletion after a restore takes the protected file and its row, while the restored bytes stay.
  // The open box was left unchecked, so no URL is recorded.
  EXPECT_EQ(Read(source), data);
  EXPECT_FALSE(fs::exists(storage / "doc.bin.qv"));
  EXPECT_TRUE(Captions().empty());
  EXPECT_TRUE(opener.Opened.empty());
}

// With "delete the source after storing" checked, only a store that
// succeeded may take the source away.
TEST_F(MainWindowTest, AFailedStoreNeverDeletesTheSource) {
  const fs::path source = work / "a.txt";
  const Bytes data = Sample(5000);
  const fs::path target = storage / "a.txt.qv";
  Open();
  // The order of the cases matters. The second puts a folder at the target path, and the third
  // removes the storage folder along with it, so nothing could be stored after that one.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    // A folder at the target path counts as an existing file, so the overwrite question comes
    // before the attempt to open it fails. That case needs one more answer.
    bool asksToOverwrite;
    QString box;
  } cases[] = {
      {"the card's certificate cannot be read", [] { fakecard::Card().sizeLength = 10; }, false,
       U("加密錯誤|請插入自然人憑證!錯誤碼(0x8307)\n")},
      {"a folder in the way", [&] { fs::create_directories(target); }, true,
       U("加密錯誤|File Exception: Open file ") + QString::fromStdString(target.string()) + U(" failed.")},
      {"the storage folder is gone", [&] { fs::remove_all(storage); }, false,
       U("加密錯誤|File Exception: Open file ") + QString::fromStdString(target.string()) + U(" failed.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(source, data);
    driver.Clear();
    // Undoes the first case's card fault and the remembered certificate size. This must come
    // before prepare, or the fault would be wiped out again before the store starts.
    fakecard::Card().sizeLength = 0;
    CachedCertificateSize = 0;
    c.prepare();
    driver.Then(FormDriver::ChooseFile(QString::fromStdString(source.string())))
        .Then(FormDriver::SetChecks(true, false, FormDriver::TypePinAndOk("123456")));
    if (c.asksToOverwrite) driver.Then(FormDriver::Click("OKButton"));
    driver.Then(FormDriver::Click("OKButton"));
    Click("ToolButton1");
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back(), c.box);
    EXPECT_EQ(Read(source), data) << "the source stays";
    // The check asks for a regular file and not for mere existence, because in the second case the
    // folder placed there is still present.
    EXPECT_FALSE(fs::is_regular_file(target));
  }
}

TEST_F(MainWindowTest, OverwriteCancelledLeavesTheOldProtectedFileAsItWas) {
  const fs::path source = work / u8"報告.txt";
  Write(source, Sample(5000));
  Open();
  StoreThroughTheButton(source);
  const fs::path stored = storage / u8"報告.txt.qv";
  const Bytes before = Read(stored);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(Captions(), std::vector<QString>{U("報告.txt.qv")});

  // The source now has 9000 bytes instead of 5000, so keeping the old protected file and replacing
  // it lead to different contents.
  Write(source, Sample(9000));
  const QString question = U("檔案已存在|檔案:") + QString::fromStdString(stored.string()) + U(" 已存在,確定要覆蓋嗎?");
  // Cancel must come first: its round compares with the bytes of the first store, which the OK
  // round then replaces.
  for (const char* answer : {"CancelButton", "OKButton"}) {
    driver.Clear();
    driver.Then(FormDriver::ChooseFile(QString::fromStdString(source.string())))
        .Then(FormDriver::TypePinAndOk("123456"))
        .Then(FormDriver::Click(answer));
    Click("ToolButton1");
    // A cancelled overwrite is not treated as an error, so no further box follows the question in
    // either round.
    EXPECT_EQ(driver.Boxes(), std::vector<QString>{question});
    if (std::string(answer) == "CancelButton") {
      EXPECT_EQ(Read(stored), before) << "kept byte for byte";
    }
  }
  EXPECT_NE(Read(stored), before) << "replaced once the question was answered OK";
}

TEST_F(MainWindowTest, ARefusedPinOrNoCardStoresNothing) {
  const fs::path source = work / "a.txt";
  Write(source, Sample(100));
  Open();
  fakecard::Card().present = false;
  // One answer is enough: without a card the warning comes at once, before the file dialog and the
  // PIN window.
  driver.Then(FormDriver::Click("OKButton"));
  Click("ToolButton1");
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("警示訊息|請確定已插入自然人憑證.")});

  fakecard::Card().present = true;
  // The code decides the text. 0xDB011201 and 0xDB011202 tell of the first and second wrong PIN,
  // 0xDB011203 and 0xDB011204 both say that the card is locked, and 0x77 gets the general text.
  // The code is repeated in lower-case hexadecimal.
  const std::pair<uint32_t, const char*> answers[] = {
      {0xA2, "密碼長度非6~8碼! 錯誤碼(0xa2)\n"},
      {0xDB010001, "密碼長度非超過16碼! 錯誤碼(0xdb010001)\n"},
      {0xDB011201, "密碼第1次錯誤! 錯誤碼(0xdb011201)\n"},
      {0xDB011202, "密碼第2次錯誤! 錯誤碼(0xdb011202)\n"},
      {0xDB011203, "密碼已3次錯誤!卡片已被鎖住. 錯誤碼(0xdb011203)\n"},
      {0xDB011204, "密碼已3次錯誤!卡片已被鎖住. 錯誤碼(0xdb011204)\n"},
      {0x77, "初始化自然人憑證密碼模組失敗!錯誤碼(0x77)\n"},
  };
  for (const auto& [answer, text] : answers) {
    SCOPED_TRACE(text);
    driver.Clear();
    SigvaneSim::ScriptVerifyAnswers({answer});
    driver.Then(FormDriver::ChooseFile(QString::fromStdString(source.string())))
        .Then(FormDriver::SetChecks(true, false, FormDriver::TypePinAndOk("123456")))
        .Then(FormDriver::Click("OKButton"));
    Click("ToolButton1");
    EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("警示訊息|") + U(text)});
    EXPECT_FALSE(fs::exists(storage / "a.txt.qv"));
    EXPECT_TRUE(fs::exists(source));
  }
}

TEST_F(MainWindowTest, RestoreOffersANameWithoutExtensionAsItIs) {
  const fs::path source = work / "README";
  Write(source, Sample(300));
  Open();
  StoreThroughTheButton(source);
  SelectRow("README.qv");
  const fs::path target = work / "restored" / "README";
  // A separate folder is used because the source README still lies in the work folder, and
  // restoring over it would raise the overwrite question.
  fs::create_directories(target.parent_path());
  driver
      .Then(FormDriver::Inspect(
          [](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->nameFilters(), QStringList{"* (*)"});
          },
          FormDriver::ChooseFile(QString::fromStdString(target.string()))))
      .Then(FormDriver::TypePinAndOk("123456"));
  Click("ToolButton2");
  EXPECT_EQ(Read(target), Sample(300));
  // The chosen name is used as it stands, with no default extension added to it.
  EXPECT_FALSE(fs::exists(target.string() + ".doc"));
}

TEST_F(MainWindowTest, RestoreOverAnExistingFileAsksAfterThePin) {
  const fs::path source = work / "a.txt";
  Write(source, Sample(1000));
  Open();
  StoreThroughTheButton(source);
  const fs::path target = work / "existing.txt";
  Write(target, Sample(7));
  const QString question = U("檔案已存在|檔案:") + QString::fromStdString(target.string()) + U(" 已存在,確定要覆蓋嗎?");
  // Cancel first leaves the 7 old bytes in place, so the OK round still finds an existing file to
  // ask about.
  for (const char* answer : {"CancelButton", "OKButton"}) {
    driver.Clear();
    SelectRow("a.txt.qv");
    driver.Then(FormDriver::ChooseFile(QString::fromStdString(target.string())))
        .Then(FormDriver::SetChecks(false, false, FormDriver::TypePinAndOk("123456")))
        .Then(FormDriver::Click(answer));
    Click("ToolButton2");
    EXPECT_EQ(driver.Boxes(), std::vector<QString>{question});
    // The three windows are the file dialog, the PIN window and the question, in that order, so
    // index 1 must be the PIN window.
    ASSERT_EQ(driver.Seen().size(), 3u);
    EXPECT_EQ(driver.Seen()[1].name, "PasswordForm") << "the PIN comes before the question";
    EXPECT_EQ(Read(target), std::string(answer) == "OKButton" ? Sample(1000) : Sample(7));
  }
}

TEST_F(MainWindowTest, RestoreWithAnotherCardCreatesNoTarget) {
  const fs::path source = work / "a.txt";
  Write(source, Sample(1000));
  Open();
  StoreThroughTheButton(source);
  // TempSetup filled the certificate with 0x5A. The new one also has 700 bytes, so the length
  // cannot give the other card away; the contents have to.
  fakecard::Card().certificate = Bytes(700, 0x33);
  SelectRow("a.txt.qv");
  const fs::path target = work / "out.txt";
  driver.Then(FormDriver::ChooseFile(QString::fromStdString(target.string())))
      .Then(FormDriver::SetChecks(true, true, FormDriver::TypePinAndOk("123456")))
      .Then(FormDriver::Click("OKButton"));
  Click("ToolButton2");
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("解密錯誤|") + kOtherCard});
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::exists(storage / "a.txt.qv")) << "no deletion after a failed restore";
  EXPECT_TRUE(opener.Opened.empty());
}

TEST_F(MainWindowTest, AFileErrorShowsAChineseNameReadably) {
  const fs::path source = work / u8"報告.txt";
  Write(source, Sample(100));
  Open();
  StoreThroughTheButton(source);
  SelectRow(U("報告.txt.qv"));
  // The parent folder does not exist, so opening the target fails after the PIN. Both parts of the
  // path hold Chinese characters that must come through unchanged in the message.
  const fs::path target = work / u8"不存在" / u8"報告.txt";
  driver.Then(FormDriver::ChooseFile(QString::fromStdString(target.string())))
      .Then(FormDriver::TypePinAndOk("123456"))
      .Then(FormDriver::Click("OKButton"));
  Click("ToolButton2");
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("解密錯誤|File Exception: Open file ") +
                                                 QString::fromStdString(target.string()) + U(" failed.")});
}

TEST_F(MainWindowTest, ASourceThatCannotBeDeletedIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from a read-only folder";
  const fs::path folder = work / "locked";
  fs::create_directories(folder);
  const fs::path source = folder / "a.txt";
  // Written while the folder still allows it. Taking away write permission on the folder then
  // blocks deletion, while the file itself can still be read and stored.
  Write(source, Sample(100));
  ::chmod(folder.c_str(), 0555);
  Open();
  driver.Then(FormDriver::ChooseFile(QString::fromStdString(source.string())))
      .Then(FormDriver::SetChecks(true, false, FormDriver::TypePinAndOk("123456")))
      .Then(FormDriver::Click("OKButton"));
  Click("ToolButton1");
  ::chmod(folder.c_str(), 0755);
  // The store succeeded, so the single box is about the deletion. Both the protected file and the
  // source exist afterwards.
  ASSERT_EQ(driver.Boxes().size(), 1u);
  // The check stops after the path, so any further text in the message is left open.
  EXPECT_TRUE(driver.Boxes()[0].startsWith(U("刪除檔案錯誤|無法刪除檔案:") + QString::fromStdString(source.string())));
  EXPECT_TRUE(fs::exists(storage / "a.txt.qv"));
  EXPECT_TRUE(fs::exists(source));
}

TEST_F(MainWindowTest, RestoreAndDeleteNeedARow) {
  Open();
  // Each click uses up one answer. With no row selected the error comes at once, without a file
  // dialog, a PIN window or a delete question.
  driver.Then(FormDriver::Click("OKButton")).Then(FormDriver::Click("OKButton"));
  Click("ToolButton2");
  Click("ToolButton5");
  EXPECT_EQ(driver.Boxes(),
            (std::vector<QString>{U("錯誤|請先選擇欲解密檔案"), U("錯誤|請先選擇欲刪除之加密檔案")}));
}

TEST_F(MainWindowTest, DeleteNeedsTheSameCardButNoPin) {
  const fs::path source = work / "a.txt";
  Write(source, Sample(1000));
  Open();
  StoreThroughTheButton(source);
  const fs::path stored = storage / "a.txt.qv";
  // Taken after the store, which asked for a PIN. Comparing with the count at the end shows that
  // none of the deletes, refused or done, added a call.
  const size_t pinCalls = SigvaneSim::CallLog().size();
  // The cancelled case has the right card in place, so the file survives because of the answer
  // alone. The other two are confirmed, and are stopped by a different certificate or a missing
  // card.
  struct Case {
    const char* name;
    bool present;
    unsigned char fill;
    bool confirm;
    QString box;  // the error box after the question; empty: none
  } cases[] = {
      {"cancelled", true, 0x5A, false, QString()},
      {"another card", true, 0x33, true, U("刪除檔案錯誤|") + kOtherCard},
      {"no card", false, 0x5A, true, U("刪除檔案錯誤|請插入自然人憑證!錯誤碼(0x8301)\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.Clear();
    fakecard::Card().present = c.present;
    fakecard::Card().certificate = Bytes(700, c.fill);
    SelectRow("a.txt.qv");
    driver.Then(FormDriver::Click(c.confirm ? "OKButton" : "CancelButton"));
    if (!c.box.isEmpty()) driver.Then(FormDriver::Click("OKButton"));
    Click("ToolButton5");
    // The question comes first even without a card; the card is looked at after it has been
    // confirmed.
    std::vector<QString> boxes{U("刪除檔案|確定要刪除檔案:a.txt.qv 嗎?")};
    if (!c.box.isEmpty()) boxes.push_back(c.box);
    EXPECT_EQ(driver.Boxes(), boxes);
    EXPECT_TRUE(fs::exists(stored));
  }
  driver.Clear();
  // Puts the original card back, since the last case left it absent. The same delete now succeeds.
  fakecard::Card().present = true;
  fakecard::Card().certificate = Bytes(700, 0x5A);
  SelectRow("a.txt.qv");
  driver.Then(FormDriver::Click("OKButton"));
  Click("ToolButton5");
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_TRUE(Captions().empty());
  EXPECT_EQ(SigvaneSim::CallLog().size(), pinCalls) << "no PIN asked for a delete";
}

TEST_F(MainWindowTest, AProtectedFileThatIsAPipeAFolderOrALinkIsRefusedNotWaitedOn) {
  // A pipe has no writer: a read would wait forever and freeze the window.
  ASSERT_EQ(::mkfifo((storage / "pipe.qv").c_str(), 0600), 0);
  fs::create_directories(storage / "folder.qv");
  // A link is not followed, even to a protected file this card could restore.
  const fs::path source = work / "real.txt";
  Write(source, Sample(100));
  Open();
  StoreThroughTheButton(source);
  // The protected file is moved out of the storage folder and a link put in its place, so
  // following link.qv would reach a file this card can restore.
  fs::rename(storage / "real.txt.qv", work / "real.txt.qv");
  fs::create_symlink(work / "real.txt.qv", storage / "link.qv");
  // The list was taken before the file was moved and the link made, so it has to be read again
  // before the rows can be selected.
  form->RefreshFileList();
  const fs::path target = work / "out";
  for (const char* name : {"folder.qv", "link.qv", "pipe.qv"}) {
    SCOPED_TRACE(name);
    const QString openError =
        U("File Exception: Open file ") + QString::fromStdString((storage / name).string()) + U(" failed.");
    driver.Clear();
    SelectRow(name);
    // The protected file is opened after the PIN has been entered, so the error box is the third
    // window.
    driver.Then(FormDriver::ChooseFile(QString::fromStdString(target.string())))
        .Then(FormDriver::TypePinAndOk("123456"))
        .Then(FormDriver::Click("OKButton"));
    Click("ToolButton2");
    EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("解密錯誤|") + openError});
    EXPECT_FALSE(fs::exists(target));

    driver.Clear();
    SelectRow(name);
    // Deleting refuses these names too: the question is answered OK, and then the same open error
    // appears under the delete caption.
    driver.Then(FormDriver::Click("OKButton")).Then(FormDriver::Click("OKButton"));
    Click("ToolButton5");
    EXPECT_EQ(driver.Boxes(), (std::vector<QString>{U("刪除檔案|確定要刪除檔案:") + name + U(" 嗎?"),
                                                    U("刪除檔案錯誤|") + openError}));
    // symlink_status looks at the entry itself. For link.qv, plain exists would test the file it
    // points to and miss a deleted link.
    EXPECT_TRUE(fs::exists(fs::symlink_status(storage / name)));
  }
  EXPECT_TRUE(fs::exists(work / "real.txt.qv"));
}

TEST_F(MainWindowTest, DeleteTakesTheFileItAskedAboutEvenWhenTheListChangedMeanwhile) {
  const fs::path source = work / "b.txt";
  Write(source, Sample(100));
  Open();
  StoreThroughTheButton(source);
  SelectRow("b.txt.qv");
  // While the question is open the window is shown again, which lists anew;
  // a file that sorts first has come meanwhile.
  driver.Then(FormDriver::Inspect(
      [&](QWidget*) {
        { std::ofstream(storage / "a.qv") << "x"; }
        // Before this call b.txt.qv is the first row; afterwards a.qv is. A delete that went by
        // row number would take the wrong file.
        form->FormShow(nullptr);
      },
      FormDriver::Click("OKButton")));
  Click("ToolButton5");
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("刪除檔案|確定要刪除檔案:b.txt.qv 嗎?")});
  EXPECT_FALSE(fs::exists(storage / "b.txt.qv"));
  EXPECT_EQ(Captions(), std::vector<QString>{"a.qv"});
}

TEST_F(MainWindowTest, ThreeDroppedFilesAskThreePinsAndTheCancelledOneIsSkipped) {
  std::vector<fs::path> files;
  for (const char* n : {"one.txt", "two.txt", "three.txt"}) {
    files.push_back(work / n);
    // The size is read after the name was added, so the three files get 101, 102 and 103 bytes.
    Write(files.back(), Sample(100 + files.size()));
  }
  // A name longer than the old 511-character buffer is taken whole.
  fs::path deep = work;
  while (deep.string().size() < 600) deep /= std::string(60, 'd');
  // Each folder name has 60 characters, within the usual limit for one name; it is the joined path
  // that grows to 600 or more.
  fs::create_directories(deep);
  files.push_back(deep / "long.txt");
  Write(files.back(), Sample(50));
  Open();
  // The answers follow the order of the dropped files, one PIN window for each, so the cancelled
  // one belongs to two.txt.
  driver.Then(FormDriver::TypePinAndOk("123456"))
      .Then(FormDriver::Click("CancelButton"))
      .Then(FormDriver::TypePinAndOk("123456"))
      .Then(FormDriver::TypePinAndOk("123456"));
  Drop(files);
  // An empty queue means that the last answer was taken, not that its window has closed, so the
  // modal window is checked as well. The list may be refreshed later still, hence the second wait.
  ASSERT_TRUE(WaitFor([&] { return driver.Pending() == 0 && !QApplication::activeModalWidget(); }));
  ASSERT_TRUE(WaitFor([&] { return Captions().size() == 3; }));
  // The list is sorted by name, so the file dropped last comes first.
  EXPECT_EQ(Captions(), (std::vector<QString>{"long.txt.qv", "one.txt.qv", "three.txt.qv"}));
  ASSERT_EQ(driver.Seen().size(), 4u);
  for (const SeenWindow& w : driver.Seen()) EXPECT_EQ(w.name, "PasswordForm");
  EXPECT_FALSE(fs::exists(storage / "two.txt.qv"));
}

TEST_F(MainWindowTest, DroppingWithoutACardShowsOneBox) {
  const fs::path a = work / "a.txt", b = work / "b.txt";
  Write(a, Sample(10));
  Write(b, Sample(10));
  Open();
  fakecard::Card().present = false;
  // The single answer covers both files: a missing card is reported once for the drop, not once
  // for each file.
  driver.Then(FormDriver::Click("OKButton"));
  Drop({a, b});
  ASSERT_TRUE(WaitFor([&] { return driver.Pending() == 0 && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("警示訊息|請確定已插入自然人憑證.")});
  EXPECT_TRUE(Captions().empty());
}

TEST_F(MainWindowTest, FolderFromTheChooserTheEditAndTheHomeButton) {
  const fs::path other = temp.root / u8"資料";
  fs::create_directories(other);
  { std::ofstream(other / "x.qv") << "x"; }
  Open();
  // This dialog picks a folder, so the answer is written out here: it enters the folder and
  // accepts it. QFileDialog keeps accept protected, so it is called by name through the
  // meta-object, directly and not queued.
  driver.Then([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->objectName(), "BrowseForFolder");
    EXPECT_EQ(d->windowTitle(), U("請選擇加密後檔案存放路徑"));
    d->setDirectory(QString::fromStdString(other.string()));
    QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
  });
  Click("SelDirButton");
  EXPECT_EQ(form->StorageFolder(), QString::fromStdString(other.string()));
  EXPECT_EQ(ReadString("BrowsePath"), QString::fromStdString(other.string()));
  EXPECT_EQ(Captions(), std::vector<QString>{"x.qv"});

  // A folder that does not exist: the old one comes back, then the box.
  driver.Then(FormDriver::Inspect(
      [&](QWidget*) { EXPECT_EQ(form->PathEdit->Text(), QString::fromStdString(other.string())); },
      FormDriver::Click("OKButton")));
  QLineEdit* edit = form->PathEdit->Edit();
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString((temp.root / "nowhere").string()));
  QTest::keyClick(edit, Qt::Key_Return);
  // The folder dialog is not a message box, so the list holds this one error even though the
  // driver was not cleared in between.
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("目錄錯誤|您輸入的路徑不存在.")});
  // A rejected folder is not remembered; the registry keeps the last one that was accepted.
  EXPECT_EQ(ReadString("BrowsePath"), QString::fromStdString(other.string()));

  // The home button, a picture button, goes back to the default folder.
  QWidget* home = form->Widget()->findChild<QWidget*>("HomeButton");
  ASSERT_NE(home, nullptr);
  // A real mouse event at a point inside the picture, since the fixture's Click looks for a
  // QAbstractButton and this is found as a plain widget.
  QTest::mouseClick(home, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(form->StorageFolder(), QString::fromStdString(storage.string()));
  EXPECT_EQ(form->PathEdit->Text(), QString::fromStdString(storage.string()));
}

TEST_F(MainWindowTest, TheWindowIsLaidOutAsDesigned) {
  Open();
  EXPECT_EQ(form->Caption(), U("自然人憑證檔案加解密工具"));
  EXPECT_EQ(form->ClientWidth(), 551);
  EXPECT_EQ(form->ClientHeight(), 435);
  EXPECT_EQ(form->ToolBar1->Top(), 0);
  // The parts must meet without gaps: tool bar, path panel of 29, list, and a status bar that ends
  // at the client height of 435. The list takes whatever is left between its neighbours.
  EXPECT_EQ(form->PathPanel->Top(), form->ToolBar1->Height());
  EXPECT_EQ(form->PathPanel->Height(), 29);
  EXPECT_EQ(form->FileListView->Top(), form->PathPanel->Top() + 29);
  EXPECT_EQ(form->StatusBar1->Top() + form->StatusBar1->Height(), 435);
  EXPECT_EQ(form->FileListView->Top() + form->FileListView->Height(), form->StatusBar1->Top());
  EXPECT_EQ(form->HomeButton->Left() + form->HomeButton->Width(), form->PathPanel->ClientWidth());
  EXPECT_EQ(form->ToolButton1->Hint(), U("加密儲存"));
  EXPECT_EQ(form->ToolButton2->Hint(), U("解密取出"));
  EXPECT_EQ(form->ToolButton5->Hint(), U("刪除加密檔"));
  EXPECT_EQ(form->ToolButton2->Left(), 71);
  // The third button starts at 150: two steps of 71, as from the first button to the second, and 8
  // more.
  EXPECT_EQ(form->ToolButton5->Left(), 71 * 2 + 8);
  const QImage picture = form->ImageList->Image(1);
  EXPECT_TRUE(picture.hasAlphaChannel());
  // An alpha of 0 in the corner means fully transparent. An alpha channel alone would not prove
  // that, since every pixel in it could be opaque.
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the pictures keep their transparency";
}

}  // namespace
