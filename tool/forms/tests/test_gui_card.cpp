// The window's store and restore through the real card library, with the
// simulated vendor library and card behind it, and the simulated PIN
// library: store, restore, then another card.
#include <QFileDialog>

#include "cardmods/Vexfold/Vexfold.h"
#include "testing/tolcard/TolcardSim.h"
#include "tool/forms/tests/MainFixture.h"

namespace {

Bytes Der(size_t content, unsigned char fill) {
  // A DER SEQUENCE header with a two-byte length, high byte first: 996 is 0x03E4, so the header is
  // 30 82 03 E4 and the whole certificate takes 1000 bytes.
  Bytes der = {0x30, 0x82, static_cast<unsigned char>(content >> 8), static_cast<unsigned char>(content & 0xff)};
  der.insert(der.end(), content, fill);
  return der;
}

void InsertCard(unsigned char fill) {
  // The library is closed before the card behind it is changed, so the next use has to open it
  // again on the new card.
  GPKICardClose();
  TolcardSim::ResetToOneCard(Der(996, fill));
}

class CardWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    InsertCard(0x11);
  }
  void TearDown() override {
    // The window is destroyed before the card library is closed under it.
    MainWindowTest::TearDown();
    GPKICardClose();
  }
};

TEST_F(CardWindowTest, StoreRestoreThenAnotherCard) {
  const Bytes data = Sample(150000);
  const fs::path source = work / u8"合約.pdf";
  Write(source, data);
  Open();
  StoreThroughTheButton(source);
  ASSERT_TRUE(fs::exists(storage / u8"合約.pdf.qv")) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].toStdString());

  const fs::path target = work / "back.pdf";
  SelectRow(U("合約.pdf.qv"));
  driver.Then(FormDriver::ChooseFile(QString::fromStdString(target.string())))
      .Then(FormDriver::TypePinAndOk("123456"));
  Click("ToolButton2");
  EXPECT_EQ(Read(target), data);

  // The new certificate has the same length and the PIN is still accepted, so the fill byte alone
  // makes the restore fail.
  InsertCard(0x22);
  const fs::path other = work / "other.pdf";
  SelectRow(U("合約.pdf.qv"));
  // Drops the records of the store and the first restore, so Boxes below holds just what this
  // restore showed.
  driver.Clear();
  driver.Then(FormDriver::ChooseFile(QString::fromStdString(other.string())))
      .Then(FormDriver::TypePinAndOk("123456"))
      .Then(FormDriver::Click("OKButton"));
  Click("ToolButton2");
  EXPECT_EQ(driver.Boxes(), std::vector<QString>{U("解密錯誤|解密失敗!加密時使用的自然人憑證與解密時使用的不同")});
  EXPECT_FALSE(fs::exists(other));
}

}  // namespace
