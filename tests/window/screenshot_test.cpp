/*
 * Checks where screenshots go and that saving them works, on real files under a temporary home
 * folder. The fixture makes that home before each test and removes it afterwards; UserDirs writes
 * the settings file that PicturesFolder reads.
 */
#include "hosts/window/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class Screenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::temp_directory_path() /
               ("brim-screenshot-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that never reached TearDown may have left, since a leftover Pictures
        // folder would change the first answer.
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }
    void UserDirs(const std::string& folder, const std::string& line) {
        fs::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // PicturesFolder opens it.
        std::ofstream(folder + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << line << "\n";
    }
    fs::path home;
};

TEST_F(Screenshot, ThePicturesFolderIsFoundAsXdgUserDirFindsIt) {
    // The steps build on each other: folders and files made by one stay for the next, so their
    // order matters.
    const std::string h = home.string();
    // Nothing set, no ~/Pictures: the home folder; with ~/Pictures: that.
    EXPECT_EQ(window::PicturesFolder(h, "", ""), h);
    fs::create_directories(home / "Pictures");
    EXPECT_EQ(window::PicturesFolder(h, "", ""), h + "/Pictures");
    // The variable, when the file does not say.
    EXPECT_EQ(window::PicturesFolder(h, "", "/srv/shots"), "/srv/shots");
    // A relative path in the variable is ignored, and ~/Pictures is used.
    EXPECT_EQ(window::PicturesFolder(h, "", "relative"), h + "/Pictures");
    // The file, in ~/.config or in $XDG_CONFIG_HOME, over the variable.
    UserDirs(h + "/.config", "XDG_PICTURES_DIR=\"$HOME/Bilder\"");
    EXPECT_EQ(window::PicturesFolder(h, "", "/srv/shots"), h + "/Bilder");
    UserDirs(h + "/cfg", "XDG_PICTURES_DIR=\"/data/Fotos\"");
    EXPECT_EQ(window::PicturesFolder(h, h + "/cfg", ""), "/data/Fotos");
    // A line the folder cannot come from is passed over.
    UserDirs(h + "/odd", "XDG_PICTURES_DIR=\"Fotos\"");
    // The answer is not Bilder: with a config folder given, the file still in ~/.config is not
    // consulted.
    EXPECT_EQ(window::PicturesFolder(h, h + "/odd", ""), h + "/Pictures");
}

TEST_F(Screenshot, SavesANewFileEachTimeInAFolderItMakes) {
    pc::Picture picture;
    pc::Video video;
    pc::ScanOut(video, picture, false);
    const std::string folder = (home / "new" / "Pictures").string();
    const std::string first = window::SaveScreenshot(picture, folder);
    const std::string second = window::SaveScreenshot(picture, folder);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), folder);
    EXPECT_GT(fs::file_size(first), 0u);
    // No folder can be made under /proc, so the save fails and returns an empty path.
    EXPECT_EQ(window::SaveScreenshot(picture, "/proc/no-such-folder"), "");
}

}  // namespace
