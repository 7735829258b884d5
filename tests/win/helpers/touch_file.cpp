// Test helper: writes the text of its second argument into the file named by its first.
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FILE* file = std::fopen(argv[1], "wb");
    if (!file)
        return 1;
    if (argc > 2)
        std::fputs(argv[2], file);
    std::fclose(file);
    return 0;
}
