#include "library/SharedPresetList.h"

#include <gtest/gtest.h>

TEST(SharedPresetList, CopiesShareOneListAndAChangeNeverReachesAnotherHolder)
{
    SharedPresetList scanned{{0, 0, 0, "Piano"}, {0, 1, 1, "Bright"}};
    const auto snapshot = scanned;
    EXPECT_TRUE(snapshot.isSameListAs(scanned));
    EXPECT_EQ(&snapshot.get(), &scanned.get()) << "a copy copied the presets";

    // The holder that changes its list gets a new one; the snapshot keeps what it saw.
    scanned.push_back({128, 0, 2, "Drums"});
    EXPECT_FALSE(snapshot.isSameListAs(scanned));
    ASSERT_EQ(snapshot.size(), 2u);
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned[2].name, "Drums");

    // Equal presets made apart are not the same list, and an emptied list holds nothing.
    const SharedPresetList madeApart(snapshot.get());
    EXPECT_FALSE(madeApart.isSameListAs(snapshot));
    scanned.clear();
    EXPECT_TRUE(scanned.empty());
    EXPECT_TRUE(scanned.isSameListAs(SharedPresetList()));
    EXPECT_EQ(snapshot[1].name, "Bright");
}
