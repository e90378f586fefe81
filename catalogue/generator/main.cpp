// catalogue_gen: reads the icon data, checks it and writes the lookup and
// binding parts of the catalogue. See catalogue_gen/command.hpp.

#include <exception>
#include <iostream>

#include "catalogue_gen/command.hpp"

int main(int argc, char** argv) {
    try {
        return glyphora::catalogue_gen::run(argc, argv, std::cerr);
    } catch (const std::exception& e) {
        // Out of memory or a failing standard stream: report, write nothing.
        std::cerr << "catalogue_gen: error: " << e.what() << '\n';
        return 1;
    }
}
