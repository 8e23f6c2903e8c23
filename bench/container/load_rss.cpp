// Loads one package and prints its payload sizes and this process's peak resident memory, to
// check that loading holds little beyond the payload itself.
#include "container/package_layout.h"

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PACKAGE\n", argv[0]);
        return 2;
    }
    try {
        const container::LoadedPackage loaded =
            container::LoadPackage(QString::fromLocal8Bit(argv[1]));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("movies: %lld\nmovie bytes: %lld\npeak RSS: %ld KiB\n",
                    static_cast<long long>(loaded.directory.size()),
                    static_cast<long long>(loaded.movieBytes.size()), usage.ru_maxrss);
    } catch (const container::PackageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
