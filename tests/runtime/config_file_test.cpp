// The ks_cfile configuration file: where it is found (named path, KS_CFILE,
// the current directory, HOME), how its lines become words, and that the
// word array holds every piece of long lines plus the caller's words.
#include "runtime/options.h"

#include "tests/support/options_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class Config_file : public Options_fixture {
protected:
    void SetUp() override
    {
        Options_fixture::SetUp();
        dir = scratch_file("cfg");
        std::filesystem::create_directories(dir);
    }
    std::string dir;
};

// The words of the configuration file found from path, with argc more
// entries written behind them as the option setup does.
std::vector<std::string> read_words(const char *path, int argc = 3)
{
    int count = -1;
    char **words = nullptr;
    EXPECT_EQ(process_config_file(path, "1v", argc, &count, &words), 0);
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k) out.push_back(words[k]);
    // The array has room for argc further words behind the file's.
    for (int k = 0; words && k < argc; ++k) words[count + k] = nullptr;
    free_config_words(count, words);
    return out;
}

using Words = std::vector<std::string>;

// The words found in place of a named file that is not there: the result
// says the named one was not read.
Words unread_words(const char *path)
{
    int count = -1;
    char **words = nullptr;
    EXPECT_EQ(process_config_file(path, "1v", 5, &count, &words), CFILE_READ_ERROR);
    Words out;
    for (int k = 0; k < count; ++k) out.push_back(words[k]);
    free_config_words(count, words);
    return out;
}

}  // namespace

TEST_F(Config_file, FindsTheProgramsFileInADirectoryOrTheNamedFile)
{
    const std::string file = dir + "/ks_cfile.1v";
    write_file(file, "quiet\n");
    struct Case { std::string name; const char *want; };
    const Case cases[] = {
        {dir, file.c_str()},
        {dir + "/", file.c_str()},
        {dir + "\\", file.c_str()},  // either separator may end the directory name
        {dir + "   ", file.c_str()},
        {file, file.c_str()},
        {dir + "/missing", nullptr},
    };
    for (const Case &c : cases) {
        char *found = find_config_file(c.name.c_str(), "1v");
        if (c.want) EXPECT_STREQ(found, c.want) << c.name;
        else EXPECT_EQ(found, nullptr) << c.name;
        std::free(found);
    }
    EXPECT_EQ(find_config_file(nullptr, "1v"), nullptr);
    char *other = find_config_file(dir.c_str(), "v1");  // another program's file is not there
    EXPECT_EQ(other, nullptr);
    std::free(other);
}

TEST_F(Config_file, SearchesKsCfileThenCurrentDirectoryThenHome)
{
    const std::string env_dir = dir + "/env", cwd_dir = dir + "/cwd", home_dir = dir + "/home";
    for (const std::string &d : {env_dir, cwd_dir, home_dir}) std::filesystem::create_directories(d);
    write_file(env_dir + "/ks_cfile.1v", "from_env\n");
    write_file(cwd_dir + "/ks_cfile.1v", "from_cwd\n");
    write_file(home_dir + "/ks_cfile.1v", "from_home\n");
    write_file(dir + "/named.cfg", "from_named\n");

    const std::filesystem::path old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd_dir);
    {
        Scoped_env home("HOME", home_dir.c_str());
        Scoped_env cfile("KS_CFILE", env_dir.c_str());
        start_next_run();  // the variables are read at the start of a run
        EXPECT_EQ(read_words((dir + "/named.cfg").c_str()), Words{"from_named"});
        EXPECT_EQ(read_words(nullptr), Words{"from_env"});
        // A named folder without this program's file passes on to KS_CFILE.
        std::filesystem::create_directories(dir + "/empty");
        EXPECT_EQ(read_words((dir + "/empty").c_str()), Words{"from_env"});
        // A named file that is not there passes the search on as well, and
        // the result says it was not read.
        EXPECT_EQ(unread_words((dir + "/no_such").c_str()), Words{"from_env"});
    }
    {
        Scoped_env home("HOME", home_dir.c_str());
        Scoped_env cfile("KS_CFILE", (dir + "/no_such").c_str());
        start_next_run();
        EXPECT_EQ(unread_words(nullptr), Words{"from_cwd"});
        EXPECT_EQ(unread_words((dir + "/no_such").c_str()), Words{"from_cwd"});
        std::filesystem::current_path(dir);
        EXPECT_EQ(unread_words(nullptr), Words{"from_home"});
        std::filesystem::current_path(cwd_dir);
    }
    {
        Scoped_env home("HOME", home_dir.c_str());
        Scoped_env cfile("KS_CFILE", nullptr);
        start_next_run();
        EXPECT_EQ(read_words(nullptr), Words{"from_cwd"});
        EXPECT_EQ(read_words((dir + "/empty").c_str()), Words{"from_cwd"});
        std::filesystem::current_path(dir);
        EXPECT_EQ(read_words(nullptr), Words{"from_home"});
    }
    {
        // A KS_CFILE folder without the file passes on to the current directory.
        Scoped_env home("HOME", home_dir.c_str());
        Scoped_env cfile("KS_CFILE", (dir + "/empty").c_str());
        start_next_run();
        std::filesystem::current_path(cwd_dir);
        EXPECT_EQ(read_words((dir + "/empty").c_str()), Words{"from_cwd"});
        std::filesystem::current_path(dir);
    }
    {
        Scoped_env home("HOME", nullptr);
        Scoped_env cfile("KS_CFILE", nullptr);
        start_next_run();
        int count = -1;
        char **words = reinterpret_cast<char **>(1);
        EXPECT_EQ(process_config_file(nullptr, "1v", 5, &count, &words), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(words, nullptr);
    }
    std::filesystem::current_path(old_cwd);
}

TEST_F(Config_file, LinesBecomeKeywordAndValueWords)
{
    struct Case { const char *text; Words words; };
    const Case cases[] = {
        {"   units    inches\n", {"units", "inches"}},
        {"search_path C:\\my models\\cat\n", {"search_path", "\"C:\\my models\\cat\""}},
        {"search_path \"C:\\my models\"\n", {"search_path", "\"C:\\my models\""}},
        {"* a comment line\n   * indented comment\n", {}},
        {"quiet *more\n", {"quiet", "*more"}},  // an asterisk after the keyword is no comment
        {"\n   \n\r\n", {}},
        {"quiet   \r\nverbose", {"quiet", "verbose"}},  // trailing blanks, CR LF, no final line end
        {"model 2   \n", {"model", "2"}},
    };
    const std::string file = dir + "/ks_cfile.1v";
    for (const Case &c : cases) {
        write_file(file, c.text);
        EXPECT_EQ(read_words(dir.c_str()), c.words) << c.text;
    }
}

TEST_F(Config_file, LongLinesAndManyWordsStayWithinTheWordArray)
{
    // One line of 1800 characters is read as four pieces of at most 511,
    // each piece a line of its own with up to two words.
    std::string line;
    while (line.size() < 1800) line += "key value ";
    const std::string file = dir + "/ks_cfile.1v";
    write_file(file, line + "\nquiet\n");
    Words words = read_words(dir.c_str(), 1);
    ASSERT_EQ(words.size(), 9u);
    EXPECT_EQ(words[0], "key");
    EXPECT_EQ(words[1].size(), 511u - 4u + 2u);  // the rest of the piece, quoted
    EXPECT_EQ(words.back(), "quiet");

    // Many one-word lines: the array grows with them.
    std::string many;
    for (int k = 0; k < 500; ++k) many.append("w").append(std::to_string(k)).append("\n");
    write_file(file, many);
    words = read_words(dir.c_str(), 40);
    ASSERT_EQ(words.size(), 500u);
    EXPECT_EQ(words[499], "w499");
}
