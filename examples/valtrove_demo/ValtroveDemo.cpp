// The real Valtrove window with the simulated card (behind the real card
// library) and the simulated PIN library, in a temporary setting that
// scripts/valtrove-demo prepares: a small window beside it inserts another
// card or removes it. valtrove_demo_pcsc puts the card into vpcd's reader
// under a real pcscd instead (scripts/valtrove-demo --pcsc). For trying the
// tool; never install these stand-ins.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cardmods/Vexfold/Vexfold.h"
#include "platform/vcl/TRegistry.h"
#include "testing/sigvane/SigvaneSim.h"
#include "testing/tolcard-virtual/VirtualCard.h"
#include "testing/tolcard/TolcardSim.h"
#include "tool/ProtectedFile.h"
#include "tool/forms/TPasswordForm.h"
#include "tool/forms/Valtrove.h"

namespace {

// The reader beside the tool: the simulated vendor library's own, or in
// valtrove_demo_pcsc vpcd's reader under a real pcscd, holding the virtual
// card program.
std::unique_ptr<VirtualCard> g_virtualCard;
std::string g_reader = "Tolcard Reader 0";

// A card in the reader: its certificate differs by holder.
void InsertCard(const char* holder) {
  GPKICardClose();
  TolcardSim::Reset();
  if (g_virtualCard) {
    VirtualCard::Options options;
    options.holder = holder;
    if (!g_virtualCard->Insert(options)) std::fprintf(stderr, "valtrove_demo: %s\n", g_virtualCard->Error().c_str());
  }
  const size_t slot = TolcardSim::AddCard(g_reader, TolcardCard::CitizenCard(holder, "TCA01"));
  if (g_virtualCard) TolcardSim::BindSlotToReader(slot, g_reader);
}

void RemoveCard() {
  GPKICardClose();
  if (g_virtualCard) {
    // The slot stays; the reader reports the card gone.
    if (!g_virtualCard->Remove()) std::fprintf(stderr, "valtrove_demo: %s\n", g_virtualCard->Error().c_str());
    return;
  }
  TolcardSim::Reset();
  TolcardSim::AddSlot(g_reader, false);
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
    InsertCard("mine");
    state->setText(QString::fromUtf8("卡片: 我的卡片 (PIN 123456)"));
  });
  add("插入另一張卡片", [state] {
    InsertCard("other");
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
#if VALTROVE_DEMO_REAL_PCSC
  const char* port = std::getenv("QX_VPCD_PORT");
  const char* reader = std::getenv("QX_VPCD_READER");
  if (port == nullptr || reader == nullptr) {
    const char* why = std::getenv("QX_PCSC_UNAVAILABLE");
    std::fprintf(stderr, "valtrove_demo: no pcscd with vpcd's reader (%s); run scripts/valtrove-demo --pcsc\n",
                 why != nullptr ? why : "not started through scripts/pcscd-for-tests");
    return 1;
  }
  g_reader = reader;
  g_virtualCard = std::make_unique<VirtualCard>(TOLCARD_VIRTUAL_CARD_PROGRAM, std::atoi(port), g_reader);
#endif
  InsertCard("mine");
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
  TolcardSim::Reset();
  g_virtualCard.reset();
  return rc;
}
