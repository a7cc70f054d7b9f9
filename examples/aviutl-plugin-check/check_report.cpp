/*
 * Keeps results in the order they arrive and derives the console summary, the JSON and the JUnit
 * text from that one list, so they agree when taken after the last Add(). The two file forms are
 * built whole in memory and then handed to one writer, whose return value tells whether the file
 * was written. Text that comes from a result is escaped on its way in, while outcome names go in
 * as they are. The list has no lock, so an Add() must not overlap with another call on the same
 * report.
 */
#include "check_report.hpp"

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <map>
#include <sstream>

namespace plugin_check {

namespace {

// Returns the text with its surrounding quotes, ready to be placed as a JSON value. Bytes of 0x80
// and above pass through unchanged, so UTF-8 input stays UTF-8.
std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xE3 is negative and would pass the test for
        // control characters below; the unsigned copy prevents that.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// XML 1.0 allows no control characters but tab and line ends, even escaped.
std::string XmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // A replaced byte keeps the text's length and the file well formed: an escape
                // character 0x1B in a message comes out as a question mark.
                if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    out += '?';
                } else {
                    out += c;
                }
        }
    }
    return out;
}

bool IsFailure(Outcome outcome) {
    return outcome == Outcome::Fail || outcome == Outcome::Crash || outcome == Outcome::Hang;
}

bool WriteFile(const std::wstring& path, const std::string& text) {
    // Binary mode keeps the line ends as the report built them, and an existing file is replaced.
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test matters: buffered text may reach the disk only here, and a failed
    // flush sets the stream's error state. A failed open ends in false the same way, since the
    // write and close then do nothing useful.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

// These words appear in the console lines, as the JSON outcome and as the type of a JUnit error,
// so a change here reaches readers of those files. The question mark is returned for a value
// outside the enumeration.
const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Pass: return "pass";
        case Outcome::Fail: return "fail";
        case Outcome::Crash: return "crash";
        case Outcome::Hang: return "hang";
        case Outcome::Skip: return "skip";
    }
    return "?";
}

// The line is printed before the result is moved into the list, because the move may leave its
// strings empty.
void CheckReport::Add(CheckResult result) {
    std::printf("%-5s  %s: %s%s%s\n", OutcomeName(result.outcome), result.group.c_str(), result.name.c_str(),
                result.detail.empty() ? "" : " -- ", result.detail.c_str());
    std::fflush(stdout);
    _results.push_back(std::move(result));
}

std::size_t CheckReport::Failures() const noexcept {
    std::size_t count = 0;
    for (const auto& result : _results) count += IsFailure(result.outcome) ? 1 : 0;
    return count;
}

void CheckReport::PrintSummary(const std::string& plugin) const {
    // Looking up an outcome that never occurred adds it with a count of zero, so the summary line
    // needs no test for missing entries.
    std::map<Outcome, std::size_t> counts;
    for (const auto& result : _results) ++counts[result.outcome];
    std::printf("\n%s: %zu checks, %zu passed, %zu failed, %zu crashed, %zu hung, %zu skipped\n", plugin.c_str(),
                _results.size(), counts[Outcome::Pass], counts[Outcome::Fail], counts[Outcome::Crash],
                counts[Outcome::Hang], counts[Outcome::Skip]);
    if (Failures() == 0) return;
    std::printf("findings:\n");
    for (const auto& result : _results) {
        if (!IsFailure(result.outcome)) continue;
        std::printf("  %s  %s: %s -- %s\n", OutcomeName(result.outcome), result.group.c_str(), result.name.c_str(),
                    result.detail.c_str());
    }
}

// An empty report still gives valid JSON, with an empty checks array. The comma is written before
// each entry but the first, which leaves none after the last.
bool CheckReport::WriteJson(const std::wstring& path, const std::string& plugin) const {
    std::ostringstream out;
    out << "{\n  \"plugin\": " << JsonText(plugin) << ",\n  \"failures\": " << Failures() << ",\n  \"checks\": [";
    for (std::size_t i = 0; i < _results.size(); ++i) {
        const auto& result = _results[i];
        out << (i == 0 ? "\n" : ",\n") << "    {\"group\": " << JsonText(result.group)
            << ", \"name\": " << JsonText(result.name) << ", \"outcome\": \"" << OutcomeName(result.outcome)
            << "\", \"detail\": " << JsonText(result.detail) << ", \"seconds\": " << result.seconds << "}";
    }
    out << "\n  ]\n}\n";
    return WriteFile(path, out.str());
}

// One test suite a group, one test case a check; a crash or hang is an
// error, a failed check a failure, as CI systems tell them apart.
bool CheckReport::WriteJUnit(const std::wstring& path, const std::string& plugin) const {
    // Groups are listed in the order they first appear. Results of one group need not be adjacent:
    // each suite below gathers its own by going through the whole list again.
    std::vector<std::string> groups;
    for (const auto& result : _results) {
        bool known = false;
        for (const auto& group : groups) known = known || group == result.group;
        if (!known) groups.push_back(result.group);
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The totals are attributes of the root element, so they have to be known before any suite is
    // written.
    std::size_t failures = 0, errors = 0, skipped = 0;
    double seconds = 0;
    for (const auto& result : _results) {
        failures += result.outcome == Outcome::Fail ? 1 : 0;
        errors += result.outcome == Outcome::Crash || result.outcome == Outcome::Hang ? 1 : 0;
        skipped += result.outcome == Outcome::Skip ? 1 : 0;
        seconds += result.seconds;
    }
    out << "<testsuites name=\"" << XmlText("aviutl-plugin-check " + plugin) << "\" tests=\"" << _results.size()
        << "\" failures=\"" << failures << "\" errors=\"" << errors << "\" skipped=\"" << skipped << "\" time=\""
        << seconds << "\">\n";
    for (const auto& group : groups) {
        // The test cases are held back here because the suite's opening tag, written first,
        // carries counts that are known only after its last case.
        std::ostringstream cases;
        std::size_t tests = 0, groupFailures = 0, groupErrors = 0, groupSkipped = 0;
        double groupSeconds = 0;
        for (const auto& result : _results) {
            if (result.group != group) continue;
            ++tests;
            groupSeconds += result.seconds;
            cases << "    <testcase classname=\"" << XmlText(plugin + "." + group) << "\" name=\""
                  << XmlText(result.name) << "\" time=\"" << result.seconds << "\"";
            // Escaped once for both uses: quotes are escaped too, so the same text fits an
            // attribute and an element body.
            const std::string detail = XmlText(result.detail);
            switch (result.outcome) {
                case Outcome::Pass:
                    if (detail.empty()) {
                        cases << "/>\n";
                    } else {
                        cases << ">\n      <system-out>" << detail << "</system-out>\n    </testcase>\n";
                    }
                    break;
                case Outcome::Fail:
                    ++groupFailures;
                    cases << ">\n      <failure message=\"" << detail << "\" type=\"fail\">" << detail
                          << "</failure>\n    </testcase>\n";
                    break;
                case Outcome::Crash:
                case Outcome::Hang:
                    ++groupErrors;
                    cases << ">\n      <error message=\"" << detail << "\" type=\"" << OutcomeName(result.outcome)
                          << "\">" << detail << "</error>\n    </testcase>\n";
                    break;
                case Outcome::Skip:
                    ++groupSkipped;
                    cases << ">\n      <skipped message=\"" << detail << "\"/>\n    </testcase>\n";
                    break;
            }
        }
        out << "  <testsuite name=\"" << XmlText(group) << "\" tests=\"" << tests << "\" failures=\"" << groupFailures
            << "\" errors=\"" << groupErrors << "\" skipped=\"" << groupSkipped << "\" time=\"" << groupSeconds
            << "\">\n"
            << cases.str() << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return WriteFile(path, out.str());
}

}  // namespace plugin_check
