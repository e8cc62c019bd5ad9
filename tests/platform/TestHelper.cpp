// Helper program of the process tests.
//   args FILE ARG...  writes each ARG followed by a newline-free zero byte into FILE
//   wait              sleeps until terminated
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
        FILE *out = std::fopen(argv[2], "wb");
        if (!out)
            return 2;
        for (int i = 3; i < argc; ++i)
            std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
        std::fclose(out);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "wait") == 0) {
        for (;;)
            pause();
    }
    return 1;
}
