// ConvertText on a 40-character word that has no complete split, with 200
// syllable recordings on a temporary device: every two- and three-letter
// string of "a" and "b" is recorded (so nearly every prefix starts a new
// search) and the word ends in "z", which is not. Prints the number of
// existence tests and the time, with and without the per-call memory.
//
//   bench_ownvoice [word length]
#include "OwnVoiceMarkup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRecordings = 200;

void Record(const fs::path &folder, const std::string &syllable)
{
    std::ofstream(folder / (syllable + ".wav"), std::ios::binary) << "RIFF";
}

int MakeRecordings(const fs::path &folder)
{
    fs::create_directories(folder);
    int count = 0;
    for (int length = 2; length <= 3; ++length) {
        for (int bits = 0; bits < (1 << length); ++bits) {
            std::string s;
            for (int i = 0; i < length; ++i)
                s += (bits >> i) & 1 ? 'b' : 'a';
            Record(folder, s);
            ++count;
        }
    }
    // Syllables of other letters fill the folder to its size.
    const char *consonants = "klmnprst";
    const char *vowels = "eiou";
    for (int i = 0; count < kRecordings; ++i) {
        std::string s { consonants[i % 8], vowels[(i / 8) % 4] };
        if (i >= 32)
            s += consonants[(i / 32) % 8];
        if (i >= 256)
            s += vowels[(i / 256) % 4];
        Record(folder, s + std::to_string(i));
        ++count;
    }
    return count;
}

void Measure(COwnVoiceMarkup &markup, const std::string &word, bool remembering)
{
    markup.SetRemembering(remembering);
    const auto start = std::chrono::steady_clock::now();
    const std::string result = markup.ConvertText(word);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%-16s %10zu existence tests %12.2f ms   %s\n", remembering ? "with memory" : "without memory",
        markup.ExistenceTests(), elapsed.count(), result == word ? "word kept as text" : "SPLIT FOUND");
}

} // namespace

int main(int argc, char **argv)
{
    const size_t length = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 40;
    std::string pattern = (fs::temp_directory_path() / "narrel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    setenv("NARREL_DEVICE_ROOT", root.c_str(), 1);
    const int recordings = MakeRecordings(root / "My Documents" / "Silbe");
    fs::create_directories(root / "My Documents" / "Wort");

    std::string word;
    while (word.size() + 1 < length)
        word += word.size() % 2 ? 'b' : 'a';
    word += 'z';
    std::printf("word of %zu characters, %d syllable recordings\n", word.size(), recordings);

    COwnVoiceMarkup markup;
    markup.SetFolders("\\My Documents\\Wort\\", "\\My Documents\\Silbe\\");
    Measure(markup, word, true);
    Measure(markup, word, false);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
