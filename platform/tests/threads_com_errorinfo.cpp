/*
 * Error information belongs to the thread that set it: the worker starts with none, and what it
 * sets must not replace the main thread's.
 */
#include "platform/com/ErrorInfo.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform;

TEST(ErrorInfoThreads, EachThreadHasItsOwn) {
  ASSERT_EQ(SetErrorInfoText(GUID_NULL, u"Src", u"main thread"), S_OK);
  std::thread([] {
    IErrorInfo* other = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &other), S_FALSE);
    EXPECT_EQ(other, nullptr);
    // The main thread reads after the join, so this text has been set by then.
    SetErrorInfoText(GUID_NULL, u"Src", u"worker");  // released when the thread ends
  }).join();
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR desc = nullptr;
  info->GetDescription(&desc);
  EXPECT_EQ(BstrView(desc), u"main thread");
  SysFreeString(desc);
  info->Release();
}
