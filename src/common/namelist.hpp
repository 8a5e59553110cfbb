// Namelist groups: a named set of variables read from and echoed to text files in the form
//
//   &GROUP  KEY1 = 3, KEY2 = 1.5e-3,  NAME = 'file.txt'
//           ARR(2) = 1, 2,  ARR(5:6) = 2*0.5,  FLAG = .true.  ! a comment
//   /
//
// Reading searches forward from the current position of the source for a line whose first
// non-blank text is '&' followed by the group name (case-insensitive); other lines and other
// groups are passed over. Keys are case-insensitive; array elements and ranges (one index
// per dimension, in Fortran order), r*value repeats, empty values (leave unchanged), quoted
// texts, logicals (T, F, .true., .false.), and '!' comments to the end of the line are taken.
// The group ends at '/' (or "&end"). Values of an unsubscripted array key fill it from its
// first element; fewer values leave the rest unchanged.
//
// read() returns the status of the read: 0 success; negative when the group is not found
// before the end of the source (end of file); positive for an unknown key, a bad value, a
// subscript out of range, or the end of the source inside the group. message() explains a
// nonzero status in one line naming the source, the line, the key and the value.
//
// echo() writes the group in the same form, one key a line:
//   &GROUP
//    KEY1=3,
//    NAME='file.txt',
//    ARR=1, 2, 0.0, 0.0, 0.5, 0.5,
//    /
#pragma once

#include "common/messages.hpp"
#include "common/text_source.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ut {

namespace list_scan {
class Scanner;
}

class Namelist {
public:
    explicit Namelist(std::string group);

    // Scalars.
    Namelist& item(const std::string& key, int& v);
    Namelist& item(const std::string& key, double& v);
    Namelist& item(const std::string& key, bool& v);
    // A text of at most `len` characters (cut if longer; kept without trailing blanks).
    Namelist& item(const std::string& key, std::string& v, std::size_t len);

    // Arrays in Fortran order; `lower` and `upper` give the bounds of each dimension
    // (one pair for a one-dimensional array). The span holds the product of the extents.
    Namelist& item(const std::string& key, std::span<int> v, std::vector<int> lower = {1},
                   std::vector<int> upper = {});
    Namelist& item(const std::string& key, std::span<double> v, std::vector<int> lower = {1},
                   std::vector<int> upper = {});
    Namelist& item(const std::string& key, std::span<bool> v, std::vector<int> lower = {1},
                   std::vector<int> upper = {});
    Namelist& item(const std::string& key, std::span<std::string> v, std::size_t len,
                   std::vector<int> lower = {1}, std::vector<int> upper = {});

    int read(TextSource& src);
    const std::string& message() const { return message_; }
    // Line of the source (from 1) at which the last read found the group's name; 0 when it
    // did not find the group. Checks of the values read name the group by it.
    long line() const { return line_; }
    // The file the last read searched, the group's line in it and the group's name, for the
    // where line of the refusal of a value the group gave.
    GroupWhere where() const { return {source_, line_, group_}; }

    // The group in namelist form, one record a line, each starting with one blank except
    // the first.
    std::vector<std::string> echo() const;

    const std::string& group() const { return group_; }

private:
    struct Entry {
        std::string key; // upper case
        std::variant<int*, double*, bool*, std::string*> data;
        std::size_t count = 1;
        std::size_t len = 0; // text length
        std::vector<int> lower, upper;
        bool is_array = false;
    };
    Entry* find(const std::string& upper_key);
    void add(Entry e);
    // Reads the items of the group, from just after its name to its end; returns the status.
    int read_items(list_scan::Scanner& scan);
    // Records a failed read in message_ and returns `status`.
    int fail(int status, const TextSource& src, long line, const std::string& what);

    std::string group_; // upper case
    std::vector<Entry> entries_;
    std::string message_;
    long line_ = 0;
    std::string source_; // name of the source of the last read
};

// Reads the group from the connected text unit after a rewind and, when the group is present
// (status 0 or positive), writes its namelist-form echo to `echo_unit`; for a faulty group
// (status positive) one line on standard error names the file, the line, the key and the value.
// Returns the status of the read, as Namelist::read.
int read_group(Namelist& nml, int unit, int echo_unit);

// After a read of status `status`: for a faulty group (status positive) one line on standard
// error, "input error: " and the message that names the file, the line, the key and the value.
void report_faulty_group(const Namelist& nml, int status);

} // namespace ut
