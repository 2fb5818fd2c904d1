#include "hostprogram/run/Program.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "filewriter/FileRules.h"
#include "filewriter/WholeFile.h"
#include "hostprogram/run/FileRoles.h"
#include "hostprogram/run/SessionPictures.h"
#include "hostprogram/session/Console.h"
#include "hostprogram/session/MessageText.h"
#include "hostprogram/session/PluginExceptions.h"
#include "hostprogram/session/Session.h"
#include "hostprogram/session/SettingsPanel.h"

namespace floorlock::hostprogram {

namespace {

namespace fs = std::filesystem;

// Decides which checks checkFiles makes: Read must be readable, Write must be writable, and
// ReadAndWrite may be missing as long as it could be created.
enum class Use { Read, ReadAndWrite, Write };

// A file the command line names, what the program does with it, and what to say when it is
// not there.
struct UsedFile {
    NamedFile file;
    Use use;
    // Added to the message only when the file does not exist, not when it cannot be read for
    // another reason.
    std::string whenMissing;
};

// The module is listed even when it is the default one, so a picture or config path that names it
// is caught by the comparison in checkFiles. The order here is the order in which files are
// checked and reported.
std::vector<UsedFile> namedFiles(const Arguments& arguments, const std::string& defaultModule) {
    std::vector<UsedFile> files = {{{"the module", arguments.module.value_or(defaultModule)},
                                    Use::Read,
                                    arguments.module ? "; leave out --module to run the module "
                                                       "this build made, " +
                                                           shownPath(defaultModule)
                                                     : ""}};
    // A script of "-" is standard input and not a file of that name, so there is nothing to check
    // or compare.
    if (arguments.script && *arguments.script != "-") {
        files.push_back({{"the script", *arguments.script}, Use::Read, ""});
    }
    if (arguments.panel) {
        files.push_back({{"the settings panel", *arguments.panel}, Use::Read, ""});
    }
    if (arguments.config) {
        files.push_back({{kConfigRole, *arguments.config}, Use::ReadAndWrite, ""});
    }
    if (arguments.plot) {
        files.push_back({{kPlotRole, *arguments.plot}, Use::Write, ""});
    }
    if (arguments.canvas) {
        files.push_back({{kCanvasRole, *arguments.canvas}, Use::Write, ""});
    }
    return files;
}

// Why the files cannot be used as named, or empty: each one looked at, and no two the same.
std::string checkFiles(const std::vector<UsedFile>& used, filewriter::System& system) {
    for (const auto& [file, use, whenMissing] : used) {
        const std::string where = file.role + " " + shownPath(file.path) + ": ";
        bool missing = false;
        const std::string unreadable =
            use == Use::Write ? "" : filewriter::whyNotReadable(file.path, &missing);
        if (use == Use::Read || (!unreadable.empty() && !missing)) {
            if (!unreadable.empty()) {
                return "cannot read " + where + unreadable + (missing ? whenMissing : "");
            }
            continue;
        }
        // A file written: the config writeconfig makes, or a picture.
        std::string why = filewriter::whyAStandardStream(file.path);
        if (why.empty() && (use == Use::Write || missing)) {
            why = filewriter::whyNotWritable(file.path, system);
        }
        if (!why.empty()) {
            return "cannot write " + where + why;
        }
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
        for (std::size_t j = i + 1; j < used.size(); ++j) {
            const NamedFile& first = used[i].file;
            const NamedFile& second = used[j].file;
            if (filewriter::sameFile(first.path, second.path)) {
                return first.role + " and " + second.role + " are the same file, " +
                       shownPath(second.path) + ": refused, so that neither is lost";
            }
        }
    }
    return "";
}

// Why a reader stopped before its end, as a line of the run's errors.
void reportUnreadRest(const LineReader& reader, const std::string& what, std::ostream& errors) {
    errors << "floorlock-host: cannot read " << what << " after line " << reader.number() << ": "
           << reader.error().message() << "; the rest of it is not read\n";
}

int checkPanel(const std::string& path, const Session& session, std::ostream& out,
               std::ostream& errors) {
    InputFile file(session.system());
    if (const std::error_code error = file.open(path)) {
        errors << "floorlock-host: cannot read the settings panel " << shownPath(path) << ": "
               << error.message() << '\n';
        return 2;
    }
    LineReader lines(file.source());
    const SettingsPanel panel = readSettingsPanel(lines, session.world(), hostConsoleCommands());
    for (const PanelProblem& problem : panel.problems) {
        errors << printableWhole(path) << " line " << problem.line << ": "
               << printableWhole(problem.message) << '\n';
    }
    if (lines.error()) {
        reportUnreadRest(lines, "the settings panel " + shownPath(path), errors);
        return 1;
    }
    if (!panel.problems.empty()) {
        return 1;
    }
    out << printableWhole(path) << ": panel " << shown(panel.title) << " with "
        << panel.components.size() << " components matches the module's settings\n";
    return 0;
}

// Runs lines until the input ends or an outcome asks to stop, and returns how many failed. A
// failed line does not end the session; its message goes to the error stream.
std::size_t runPrompt(Console& console, LineReader& in, std::ostream& out, std::ostream& errors) {
    std::size_t failures = 0;
    // The prompt has no newline after it, so without the flush it could stay in the buffer while
    // the program waits for a line.
    out << "] " << std::flush;
    for (std::string line; in.next(line);) {
        const Outcome outcome = console.execute(line);
        if (!outcome.ok) {
            errors << outcome.output << '\n';
        } else if (!outcome.output.empty()) {
            out << outcome.output << '\n';
        }
        failures += outcome.ok ? 0 : 1;
        if (outcome.stop) {
            break;
        }
        out << "] " << std::flush;
    }
    // Ends the line on which the last prompt stands when the input closes, so that the summary
    // starts on a fresh one.
    out << '\n';
    return failures;
}

// The session's lines, from the prompt, standard input or the script; how many failed, a read
// that failed counted as one.
std::size_t runLines(const Arguments& arguments, Session& session, const ByteSource& input,
                     std::ostream& out, std::ostream& errors) {
    Console console(session);
    const bool fromStandardInput = !arguments.script || *arguments.script == "-";
    InputFile script(session.system());
    if (!fromStandardInput) {
        if (const std::error_code error = script.open(*arguments.script)) {
            throw std::runtime_error("cannot read the script " + shownPath(*arguments.script) +
                                     ": " + error.message());
        }
    }
    LineReader lines(fromStandardInput ? input : script.source());
    std::size_t failures = 0;
    if (!arguments.script && filewriter::standardInputIsATerminal()) {
        failures = runPrompt(console, lines, out, errors);
    } else {
        failures =
            console.run(lines, out, errors,
                        fromStandardInput ? "line" : printableWhole(*arguments.script) + " line");
    }
    if (lines.error()) {
        reportUnreadRest(lines,
                         fromStandardInput ? std::string("standard input")
                                           : "the script " + shownPath(*arguments.script),
                         errors);
        ++failures;
    }
    return failures;
}

// What a run does once its session has started: its lines, the summary, the pictures and the
// session's close. The exit status: 0, or 1 when anything failed.
int runSession(const Arguments& arguments, Session& session, const ByteSource& input,
               std::ostream& out, std::ostream& errors) {
    std::size_t failures = 0;
    const auto reportConfigProblems = [&] {
        for (const std::string& problem : session.takeConfigProblems()) {
            errors << problem << '\n';
            ++failures;
        }
    };
    reportConfigProblems();
    const auto closed = [&](int status) {
        for (const std::string& problem : session.close()) {
            errors << "floorlock-host: " << problem << "; the module is unloaded\n";
            status = status == 0 ? 1 : status;
        }
        return status;
    };
    if (arguments.panel) {
        const int checked = checkPanel(*arguments.panel, session, out, errors);
        return closed(checked != 0 ? checked : failures == 0 ? 0 : 1);
    }
    try {
        failures += runLines(arguments, session, input, out, errors);
    } catch (const std::runtime_error& error) {
        errors << "floorlock-host: " << printableWhole(error.what()) << '\n';
        return closed(2);
    }
    // A plug-in loaded again by the script read the config again.
    reportConfigProblems();

    printSummary(session.summary(), out);
    const bool written = writeSessionPictures(arguments, session, out, errors);
    if (failures != 0) {
        errors << failures << (failures == 1 ? " line" : " lines") << " failed\n";
    }
    return closed(failures == 0 && written ? 0 : 1);
}

// Whatever could not be written to standard output or standard error fails the run: a summary
// that never reached its reader is no success.
int withOutputChecked(int status, std::ostream& out, std::ostream& errors) {
    // Buffered text may fail only when it is really written, so the stream is flushed before its
    // state is tested.
    out.flush();
    if (!out) {
        errors << "floorlock-host: the standard output could not be written, so what the run "
                  "printed there is lost\n";
    }
    errors.flush();
    // A status that already tells of a failure is kept: 2 stays 2, and only 0 becomes 1.
    return out && errors ? status : (status == 0 ? 1 : status);
}

}  // namespace

int runProgram(const Arguments& arguments, const std::string& defaultModule,
               const ByteSource& input, std::ostream& out, std::ostream& errors,
               filewriter::System& system) {
    const std::string module = arguments.module.value_or(defaultModule);
    if ((!arguments.script || *arguments.script == "-") && !arguments.panel &&
        !filewriter::standardInputIsOpen()) {
        errors << "floorlock-host: the script is standard input, which is closed: name a script "
                  "file, or give it on standard input\n";
        return withOutputChecked(2, out, errors);
    }
    const std::vector<UsedFile> used = namedFiles(arguments, defaultModule);
    if (const std::string why = checkFiles(used, system); !why.empty()) {
        errors << "floorlock-host: " << printableWhole(why) << '\n';
        return withOutputChecked(2, out, errors);
    }
    std::optional<Session> session;
    try {
        Session::Options options;
        // A name without a folder is the file here, not one the loader would search for.
        options.modulePath = fs::absolute(module).string();
        options.configPath = arguments.config.value_or("");
        options.canvasFrame = arguments.canvasFrame.value_or(0);
        options.system = &system;
        session.emplace(std::move(options));
    } catch (const PluginThrew& error) {
        errors << "floorlock-host: " << printableWhole(error.what())
               << ", so the session could not start\n";
        return withOutputChecked(2, out, errors);
    } catch (const std::bad_alloc&) {
        errors << "floorlock-host: out of memory\n";
        return withOutputChecked(2, out, errors);
    } catch (const std::exception& error) {
        errors << "floorlock-host: " << printableWhole(error.what()) << '\n';
        return withOutputChecked(2, out, errors);
    }
    int status = 1;
    try {
        status = runSession(arguments, *session, input, out, errors);
    } catch (const std::bad_alloc&) {
        errors << "floorlock-host: out of memory\n";
    } catch (const std::exception& error) {
        errors << "floorlock-host: " << printableWhole(error.what()) << '\n';
    } catch (...) {
        errors << "floorlock-host: " << printableWhole(describeException(std::current_exception()))
               << '\n';
    }
    return withOutputChecked(status, out, errors);
}

}  // namespace floorlock::hostprogram
