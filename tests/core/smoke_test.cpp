#include <gtest/gtest.h>

#include "models/records.hpp"

TEST(Smoke, DefaultSettings) { EXPECT_EQ(vellora::models::LauncherSettings::defaults().ram_mb, 4096u); }
