// The real Valtrove window with the simulated card (behind the real card
// library) and the simulated PIN library, in a temporary setting that
// scripts/valtrove-demo prepares: a small window beside it inserts another
// card or removes it. For trying the tool; never install these stand-ins.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardmods/Vexfold/Vexfold.h"
#include "platform/vcl/TRegistry.h"
#include "testing/sigvane/SigvaneSim.h"
#include "testing/tolcard/TolcardSim.h"
#include "tool/ProtectedFile.h"
#include "tool/forms/TPasswordForm.h"
#include "tool/forms/Valtrove.h"

namespace {

std::vector<unsigned char> Certificate(unsigned char fill) {
  std::vector<unsigned char> der = {0x30, 0x82, 0x03, 0xE4};
  der.insert(der.end(), 996, fill);
  return der;
}

// A card in the reader: its certificate differs by card.
void InsertCard(unsigned char fill) {
  GPKICardClose();
  TolcardSim::ResetToOneCard(Certificate(fill));
}

void RemoveCard() {
  GPKICardClose();
  TolcardSim::Reset();
  TolcardSim::AddSlot("Tolcard Reader 0", false);
}

QWidget* CardControl(QLabel*& state) {
  auto* w = new QWidget(nullptr, Qt::Window);
  w->setObjectName("CardControl");
  w->setWindowTitle(QString::fromUtf8("模擬讀卡機"));
  auto* layout = new QVBoxLayout(w);
  state = new QLabel(QString::fromUtf8("卡片: 我的卡片 (PIN 123456)"));
  layout->addWidget(state);
  auto* row = new QHBoxLayout;
  auto add = [&](const char* text, std::function<void()> act) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    QObject::connect(b, &QPushButton::clicked, act);
    row->addWidget(b);
  };
  add("插入我的卡片", [state] {
    InsertCard(0x11);
    state->setText(QString::fromUtf8("卡片: 我的卡片 (PIN 123456)"));
  });
  add("插入另一張卡片", [state] {
    InsertCard(0x22);
    state->setText(QString::fromUtf8("卡片: 另一張卡片 (PIN 123456)"));
  });
  add("取出卡片", [state] {
    RemoveCard();
    state->setText(QString::fromUtf8("讀卡機: 沒有卡片"));
  });
  layout->addLayout(row);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  // --install DIR: the install folder (with SecureData) written as the
  // setup would; --sample FILE...: files stored with my card at start.
  QString install;
  std::vector<std::string> samples;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--install") == 0 && i + 1 < argc) install = QString::fromLocal8Bit(argv[++i]);
    else if (std::strcmp(argv[i], "--sample") == 0 && i + 1 < argc) samples.push_back(argv[++i]);
  }
  QApplication app(argc, argv);
  InsertCard(0x11);
  SigvaneSim::Reset();
  SigvaneSim::SetPin("123456");
  if (!install.isEmpty()) {
    Vcl::TRegistry registry;
    if (registry.OpenKey(kSettingsKey, true)) registry.WriteString("InstallPath", install);
    QDir(install).mkpath("SecureData");
    for (const std::string& s : samples) {
      const std::string name = s.substr(s.find_last_of('/') + 1);
      const std::string target = QDir(install).filePath("SecureData").toStdString() + "/" + name + ".qv";
      EncodeFile(s.c_str(), target.c_str());
    }
  }
  QLabel* state = nullptr;
  QWidget* control = nullptr;
  const int rc = RunValtrove(argc, argv, [&] {
    control = CardControl(state);
    control->move(40, 40);
    control->show();
  });
  delete control;
  GPKICardClose();
  return rc;
}
