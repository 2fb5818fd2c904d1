#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CarPhysics.h"
#include "FrameRecord.h"
#include "standin/PluginModule.h"
#include "standin/World.h"

// A free-play session in the stand-in host: the module loaded by path as the host loads it,
// driven by console lines in the host console's own form. What the frames did is kept in
// memory that does not grow with the session's length.
namespace floorlock_host {

// The session cannot start or go on: a config file that cannot be read, say.
class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Outcome {
    bool ok = true;
    std::string output;  // what the console prints, or why the line changed nothing
    bool stop = false;   // `exit` or `quit`: no further line is read
};

struct Summary {
    std::size_t frames = 0;
    double seconds = 0.0;
    double aboveWhileOn = 0.0;   // seconds the car spent above the threshold, plug-in on
    double aboveWhileOff = 0.0;  // and off
    std::optional<float> highest;
    std::optional<float> highestWhileOn;
    std::optional<StickyForceData> stickyForce;  // the car's at the end
};

// The frame whose canvas a session keeps for its picture, and where the car was when it was
// drawn.
struct KeptFrame {
    standin::Canvas canvas;
    std::size_t number = 0;  // 1-based
    double time = 0.0;
    std::optional<float> height;
};

class Session {
public:
    // The most frames one `frames` line draws.
    static constexpr long kMostFramesAtOnce = 1'000'000;
    // The most marks the plot shows; later changes are counted, not marked.
    static constexpr std::size_t kMostMarks = 64;

    struct Options {
        std::string modulePath;
        std::string configPath;       // read after loading, written by writeconfig; empty for none
        std::size_t canvasFrame = 0;  // the frame whose canvas to keep (1-based); 0: see below
    };

    // Loads the module, creates and loads its plug-in, then reads the config file. Throws
    // standin::ModuleError for a module that cannot be loaded and SessionError for a config
    // file that exists but cannot be read.
    explicit Session(Options options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // One console line. A line that fails changes nothing; its message shows no more than a
    // line's worth of what was typed.
    Outcome execute(std::string_view line);
    // Every line of a script until its end or `exit`; messages go to `out`, each failure as
    // "SOURCE N: ..." to `errors`. Returns how many lines failed.
    std::size_t run(std::istream& script, std::ostream& out, std::ostream& errors,
                    const std::string& source = "line");

    Summary summary() const;
    const FrameHistory& history() const { return history_; }
    const std::vector<SessionMark>& marks() const { return marks_; }
    std::size_t unmarkedChanges() const { return unmarkedChanges_; }
    std::size_t framesDrawn() const { return summary_.frames; }
    // How many times the plug-in pushed the car.
    std::size_t pushes() const { return pushes_; }
    // The canvas of the frame chosen in the options, once it has been drawn; without a choice,
    // that of the latest frame among those that drew the most lines.
    const std::optional<KeptFrame>& keptFrame() const { return kept_; }
    bool pluginLoaded() const { return pluginLoaded_; }
    const CarPhysics& carPhysics() const { return physics_; }
    // The config file's failed lines, each as "PATH line N: ...".
    const std::vector<std::string>& configMessages() const { return configMessages_; }

private:
    Outcome dispatch(const std::vector<std::string>& words, std::string_view line);
    Outcome setOrShow(const std::vector<std::string>& words);
    Outcome toggle(const std::vector<std::string>& words);
    Outcome writeConfig() const;
    Outcome plugin(const std::vector<std::string>& words);
    Outcome freeplay(const std::vector<std::string>& words);
    Outcome car(const std::vector<std::string>& words);
    Outcome frames(const std::vector<std::string>& words);
    Outcome unloadModule();
    void loadPlugin();
    void unloadPlugin();
    // onUnload and deleteMe, as the host does before it forgets a plug-in.
    void releasePlugin();
    void close();
    void readConfig();
    void drawFrame(double seconds);
    void mark(std::string text);

    Options options_;
    std::optional<standin::PluginModule> module_;
    bool pluginLoaded_ = false;
    CarPhysics physics_;
    bool carMoved_ = false;
    double clock_ = 0.0;
    Summary summary_;
    std::size_t pushes_ = 0;
    FrameHistory history_;
    std::vector<SessionMark> marks_;
    std::size_t unmarkedChanges_ = 0;
    std::optional<KeptFrame> kept_;
    std::vector<std::string> configMessages_;
    bool readingConfig_ = false;
};

// The console's commands, as `help` and --help list them.
const char* consoleHelp();

// The commands of the host's own console that a settings-panel button may run.
std::vector<std::string> hostConsoleCommands();

// The summary as the program prints it.
void printSummary(const Summary& summary, std::ostream& out);

// Whether the rules of the plug-in count the car as above the threshold: unless the threshold
// is at least the height, so that NaN on either side is above.
constexpr bool aboveThreshold(float height, float threshold) {
    return !(threshold >= height);
}

}  // namespace floorlock_host
