/*
 * Writes the program's message lines to a unit and builds the texts that go into them. These lines
 * are data-error headers, where lines, trailers, reports of failed reads and of escaped
 * exceptions, and the refusal of output files. report_read_status and trail write a "(name)"
 * trailer and set ierr to 1. files_are_their_own instead answers with a bool and leaves the
 * trailer to its caller. The NamedFile makers describe the run log, the file-name list and the
 * stop file for that check.
 */
#include "common/messages.hpp"

#include <cctype>
#include <new>
#include <stdexcept>

namespace ut {

void data_error_header(int unit, std::string_view routine) {
    list_write(unit, "### data error (" + std::string(routine) + ")");
}

std::string where_text(std::string_view file, long line) {
    std::string text = "file \"";
    text.append(file);
    text += "\"";
    if (line > 0) {
        text += " line " + std::to_string(line);
    }
    return text;
}

std::string record_where_text(std::string_view file, long long record) {
    // A line of 0 drops the line part, so ("out.bin", 3) gives file "out.bin" record 3.
    return where_text(file, 0) + " record " + std::to_string(record);
}

std::string group_key_of_label(std::string_view label) {
    // The key is the label up to its first blank or '='; a label without either is used whole.
    std::string key(label.substr(0, label.find_first_of(" =")));
    for (char& c : key) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key + " =";
}

void trail(int& ierr, int unit, std::string_view name) {
    list_write(unit, "(" + std::string(name) + ")");
    ierr = 1;
}

} // namespace ut

namespace ut {

void report_read_status(int unit, int status, std::string_view group, std::string_view reporter,
                        int& ierr) {
    // ierr is cleared first, so a successful read also clears a failure left by an earlier call.
    ierr = 0;
    if (status == 0) {
        return;
    }
    list_write(unit, status > 0 ? "### error : read error" : "### error : end of file");
    list_write(unit, "namelist = ", group);
    list_write(unit, "iostat =", status);
    list_write(unit, "(" + std::string(reporter) + ")");
    ierr = 1;
}

} // namespace ut

namespace ut {

void report_escaped_exception(int unit, std::exception_ptr failure, std::string_view whose) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        list_write(unit, "### error : allocation failed");
        list_write(unit, "storage of " + std::string(whose));
    } catch (const std::length_error&) {
        list_write(unit, "### error : allocation failed");
        list_write(unit, "storage of " + std::string(whose));
    } catch (const std::exception& e) {
        list_write(unit, std::string("### error : ") + e.what());
    } catch (...) {
        list_write(unit, "### error : unknown failure");
    }
}

} // namespace ut

namespace ut {

namespace {

void write_named_file(int unit, const NamedFile& f) {
    // A file with no where_file is named by its text alone; otherwise a where line precedes it.
    if (f.where_file.empty()) {
        list_write(unit, f.text);
    } else {
        write_where(unit, f.where_file, f.where_line, f.text);
    }
}

// Why a file that the run writes cannot be made or written, and the rule it breaks.
const char* unwritable_place_rule(UnwritablePlace why) {
    switch (why) {
    case UnwritablePlace::folder:
        return "it is a folder : each file the run writes must be a file, not a folder";
    case UnwritablePlace::missing_folder:
        return "its folder does not exist : each file the run writes must be in a folder that "
               "exists";
    case UnwritablePlace::unwritable_file:
        return "it cannot be written : each file the run writes must be a file that can be "
               "written";
    case UnwritablePlace::unwritable_folder:
        // Falls through to the final return, which also answers any value the switch does not
        // list.
        break;
    }
    return "its folder cannot be written : each file the run writes must be in a folder that "
           "exists and can be written";
}

} // namespace

bool files_are_their_own(int unit, std::span<const NamedFile> files) {
    // Unwritable files are checked before shared ones, so a list with both kinds reports only the
    // unwritable one. For a shared pair, both files are named, in list order.
    if (const auto place = first_unwritable_file(files)) {
        write_named_file(unit, files[place->index]);
        list_write(unit, "### error : data error");
        list_write(unit, unwritable_place_rule(place->why));
        return false;
    }
    const auto shared = first_shared_file(files);
    if (!shared) {
        return true;
    }
    for (const NamedFile* f : {&files[shared->first], &files[shared->second]}) {
        write_named_file(unit, *f);
    }
    list_write(unit, "### error : data error");
    list_write(unit, "they are one file : each file the run writes must be a file of its own");
    return false;
}

std::string table_file_text(std::string_view label, std::string_view listed) {
    // "out1 file (out) : " with "out1.txt" gives "out1 file (out) = out1.txt". A label without ':'
    // is used whole; an all-blank head becomes empty.
    const std::string_view head = label.substr(0, label.rfind(':'));
    std::string text(head.substr(0, head.find_last_not_of(' ') + 1));
    text += " = ";
    text.append(listed);
    return text;
}

NamedFile run_log_file() {
    const std::string& log = io().run_log_name();
    // Only the run log is marked as written; the other two are files the run reads or only looks
    // for.
    return {.text = "run log = " + log, .name = log, .written = true};
}

NamedFile file_name_list_file(const std::string& list) {
    return {.text = "file-name list = " + list, .name = list};
}

NamedFile stop_file() {
    return {.text = "stop file = EXIT", .name = "EXIT"};
}

} // namespace ut
