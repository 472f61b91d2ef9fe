/*
 * Runs the real main window on folders and a registry made for the one test, and works it with
 * clicks, keys and drag events. SetUp writes the install path but builds no window, so settings
 * and files a test prepares before it calls Open are there at start-up. Modal windows are answered
 * by the driver, so the answers must be queued before the click or drop that raises them. TearDown
 * then fails the test if an answer was left over or a window came without one.
 */
#pragma once
// The main window in a temporary install folder with its storage folder,
// driven through its controls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/vcl/TRegistry.h"
#include "tool/forms/TFormMain.h"
#include "tool/forms/TPasswordForm.h"
#include "tool/forms/tests/FormDriver.h"
#include "tool/forms/tests/TempSetup.h"
#include "tool/forms/tests/UrlRecorder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

inline QString U(const char* s) { return QString::fromUtf8(s); }

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = temp.root / "install";
    storage = install / "SecureData";
    work = temp.root / "work";
    fs::create_directories(storage);
    fs::create_directories(work);
    SetString("InstallPath", QString::fromStdString(install.string()));
    QDesktopServices::setUrlHandler("file", &opener, "open");
  }
  void TearDown() override {
    // The window goes first, while the driver and the URL recorder it may still reach are alive.
    form.reset();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(driver.Pending(), 0u) << "answers left unused";
    EXPECT_EQ(driver.Unexpected(), 0) << "windows that came unasked";
  }

  void SetString(const char* name, const QString& value) {
    Vcl::TRegistry r;
    ASSERT_TRUE(r.OpenKey(kSettingsKey, true));
    r.WriteString(name, value);
  }
  QString ReadString(const char* name) {
    Vcl::TRegistry r;
    return r.OpenKey(kSettingsKey, true) ? r.ReadString(name) : QString();
  }

  void Open() {
    form = std::make_unique<TFormMain>(nullptr);
    form->Show();
  }
  void Click(const char* toolButton) {
    auto* b = form->Widget()->findChild<QAbstractButton*>(toolButton);
    ASSERT_NE(b, nullptr) << toolButton;
    b->click();
  }
  // A click on the row, as the user selects it.
  void SelectRow(const QString& caption) {
    QTreeWidget* tree = form->FileListView->Tree();
    const auto found = tree->findItems(caption, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << caption.toStdString();
    // The rectangle is in viewport coordinates, so the click must go to the viewport and not to
    // the tree itself.
    const QRect r = tree->visualItemRect(found.first());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    ASSERT_NE(form->FileListView->Selected(), nullptr);
  }
  std::vector<QString> Captions() {
    std::vector<QString> out;
    for (int i = 0; i < form->FileListView->Count(); ++i) out.push_back(form->FileListView->Item(i)->Caption());
    return out;
  }
  void Drop(const std::vector<fs::path>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const fs::path& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
    mime.setUrls(urls);
    // As the window system delivers a drag: it enters, then drops.
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the handlers have run, so the local mime data lives long enough.
    // Storing may still follow later, which is why tests wait with WaitFor after a drop.
    QApplication::sendEvent(form->Widget(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Widget(), &drop);
    ASSERT_TRUE(drop.isAccepted());
  }

  static void Write(const fs::path& p, const Bytes& data) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  }
  static Bytes Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static Bytes Sample(size_t n) {
    Bytes b(n);
    // The second term shifts the pattern every 977 bytes, so blocks do not simply repeat with
    // period 256: index 977 gives 80, where i * 31 alone would give 79.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 31 + i / 977) & 0xff);
    return b;
  }
  // Stores a file through the tool button, the file dialog and the PIN.
  void StoreThroughTheButton(const fs::path& source, bool deleteAfter = false) {
    // Two windows are expected here. A protected file of the same name would add an overwrite
    // question, which needs its own answer.
    driver.Then(FormDriver::ChooseFile(QString::fromStdString(source.string())))
        .Then(FormDriver::SetChecks(deleteAfter, false, FormDriver::TypePinAndOk("123456")));
    Click("ToolButton1");
  }

  // Declared first, so the registry folder is set before any other member exists and the folder is
  // removed after the window is gone.
  TempSetup temp;
  fs::path install, storage, work;
  FormDriver driver;
  UrlRecorder opener;
  std::unique_ptr<TFormMain> form;
};
