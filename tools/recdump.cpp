// Prints the records of a record file: per record its number and byte count, then its
// contents as 4-byte integers, 8-byte reals or 4-byte reals.
//
//   recdump [-i4 | -r8 | -r4 | -len] FILE
//
// Without an option each record is shown as 4-byte integers and, when its length is a
// multiple of 8, also as 8-byte reals. A damaged record ends the listing with a message on
// standard error and exit status 1.
#include "common/listout.hpp"
#include "common/records.hpp"
#include "common/units.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void print_values(const std::string& head, std::size_t count, const std::vector<std::string>& v) {
    std::string line = head;
    for (std::size_t i = 0; i < count; ++i) {
        line += ' ';
        line += v[i];
        if (line.size() > 100) {
            std::printf("%s\n", line.c_str());
            line = std::string(head.size(), ' ');
        }
    }
    if (line.find_first_not_of(' ') != std::string::npos) {
        std::printf("%s\n", line.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = "auto";
    std::string file;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "-i4" || arg == "-r8" || arg == "-r4" || arg == "-len") {
            mode = arg.substr(1);
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            file = arg;
        } else {
            std::fprintf(stderr, "usage: recdump [-i4 | -r8 | -r4 | -len] FILE\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: recdump [-i4 | -r8 | -r4 | -len] FILE\n");
        return 2;
    }
    ut::OpenSpec spec{file, ut::Form::unformatted, ut::Status::old, ut::Action::read};
    std::string why;
    if (ut::io().open(20, spec, why) != ut::OpenResult::opened) {
        std::fprintf(stderr, "recdump: %s: %s\n", file.c_str(), why.c_str());
        return 2;
    }
    ut::RecordIn rec;
    for (long n = 1;; ++n) {
        const int status = ut::read_record(20, rec, why);
        if (status < 0) {
            break;
        }
        if (status > 0) {
            std::fprintf(stderr, "recdump: %s: record %ld: %s\n", file.c_str(), n, why.c_str());
            return 1;
        }
        const std::size_t len = rec.size();
        std::printf("record %ld: %zu bytes\n", n, len);
        if (mode == "len") {
            continue;
        }
        if (mode == "i4" || mode == "auto") {
            std::vector<std::string> v;
            std::int32_t x = 0;
            while (rec.i4(x)) {
                v.push_back(ut::list_int(x));
            }
            print_values("  i4:", v.size(), v);
            rec.reset();
        }
        if (mode == "r8" || (mode == "auto" && len % 8 == 0 && len > 0)) {
            std::vector<std::string> v;
            double x = 0;
            while (rec.r8(x)) {
                v.push_back(ut::list_real(x));
            }
            print_values("  r8:", v.size(), v);
            rec.reset();
        }
        if (mode == "r4") {
            std::vector<std::string> v;
            float x = 0;
            while (rec.r4(x)) {
                v.push_back(ut::list_real(static_cast<double>(x)));
            }
            print_values("  r4:", v.size(), v);
        }
    }
    ut::io().close_all();
    return 0;
}
