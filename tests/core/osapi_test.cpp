// The OS function table: bound by the first use, released by EndLibrary, bound again after.
#include "mvlib.h"
#include "testing.h"
#include "windows/mvwin.h"

using namespace MorvaTest;

TEST(OsApiTable, FirstLogEntryBindsIt) {
    StartFreshLog();
    // Unbinds whatever an earlier test left bound, so that the LogText below really is the first
    // use.
    Morva::ReleaseOsApiTable();
    EXPECT_EQ(Morva::IsOsApiTableBound(), 0);
    EXPECT_EQ(Morva::OsApi.CreateFileW, nullptr);
    Morva::LogText(L"bind\n");
    EXPECT_EQ(Morva::IsOsApiTableBound(), 1);
    EXPECT_NE(Morva::OsApi.CreateFileW, nullptr);
    EXPECT_NE(Morva::OsApi.timeGetTime, nullptr);
    EXPECT_NE(Morva::OsApi.Module[Morva::OsLib_Kernel32], nullptr);
    EXPECT_NE(Morva::OsApi.RtlGetVersion, nullptr);
    StartFreshLog();
}

TEST(OsApiTable, EndLibraryReleasesItAndTheNextUseBindsAgain) {
    StartFreshLog();
    Morva::ChangeWindowMode(1);
    ASSERT_EQ(Morva::InitializeLibrary(), 0);
    EXPECT_NE(Morva::OsApi.AcmModule, nullptr);
    EXPECT_NE(Morva::OsApi.acmStreamSize, nullptr);
    Morva::EndLibrary();
    // EndLibrary must clear the pointers as well as the flag, since a pointer left behind would
    // lead into a library that may have been unloaded.
    EXPECT_EQ(Morva::IsOsApiTableBound(), 0);
    EXPECT_EQ(Morva::OsApi.GetDC, nullptr);
    EXPECT_EQ(Morva::OsApi.Module[Morva::OsLib_User32], nullptr);
    EXPECT_EQ(Morva::OsApi.AcmModule, nullptr);
    EXPECT_EQ(Morva::OsApi.acmFormatSuggest, nullptr);
    Morva::LogText(L"again\n");
    EXPECT_EQ(Morva::IsOsApiTableBound(), 1);
    // GetDC has nothing to do with writing a log, so finding it set shows that one entry binds
    // more of the table than the entry needs.
    EXPECT_NE(Morva::OsApi.GetDC, nullptr);
    StartFreshLog();
}
