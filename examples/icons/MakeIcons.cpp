// Draws the icons that the example packages carry as resources, as BMP files.
//
//     tavik-demo-icons <output folder>
//
// Each icon is written twice: <name>.bmp at 16 pixels (a command's glyph) and
// <name>32.bmp at 32 pixels (a package's icon), with 32 bits per pixel and alpha.

#include "examples/icons/Sketch.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    try {
        for (const std::string& name : Tavik::Demo::IconNames()) {
            Tavik::Demo::DrawIcon(name, 16).SaveToFile(folder + name + ".bmp", 32);
            Tavik::Demo::DrawIcon(name, 32).SaveToFile(folder + name + "32.bmp", 32);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
