#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/PluginModule.h"
#include "standin/World.h"

// A free-play session in the stand-in host: the module loaded by path as the host loads it,
// driven by console lines in the host console's own form, with what every frame did recorded.
namespace floorlock_host {

struct Outcome {
    bool ok = true;
    std::string output;  // what the console prints, or why the line changed nothing
};

// What one drawn frame left behind, after the car moved on.
struct FrameRecord {
    double time = 0.0;  // seconds since the session began, at the end of the frame
    double seconds = 0.0;
    bool hasCar = false;
    float height = 0.0F;
    bool enabled = false;  // Floorlock_Enabled was on while the plug-in was loaded
    float threshold = 0.0F;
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

class Session {
public:
    struct Options {
        std::string modulePath;
        std::string configPath;       // read after loading, written by writeconfig; empty for none
        std::size_t canvasFrame = 0;  // the frame whose canvas to keep (1-based); 0: see below
    };

    // Loads the module, creates and loads its plug-in, then reads the config file.
    explicit Session(Options options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // One console line. A line that fails changes nothing.
    Outcome execute(std::string_view line);
    // Every line of a script; messages go to `out`, each failure as "line N: ..." to `errors`.
    // Returns how many lines failed.
    std::size_t run(std::istream& script, std::ostream& out, std::ostream& errors,
                    const std::string& source = "line");

    const std::vector<FrameRecord>& frames() const { return frames_; }
    Summary summary() const;
    // The canvas of the frame chosen in the options, once it has been drawn; without a choice,
    // that of the latest frame among those that drew the most lines.
    const std::optional<standin::Canvas>& keptCanvas() const { return keptCanvas_; }
    std::size_t keptCanvasFrame() const { return keptCanvasFrame_; }
    bool pluginLoaded() const { return pluginLoaded_; }
    bool moduleLoaded() const { return module_.has_value(); }
    const std::vector<std::string>& configMessages() const { return configMessages_; }

private:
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
    void readConfig();
    void drawFrame(double seconds);

    Options options_;
    std::optional<standin::PluginModule> module_;
    bool pluginLoaded_ = false;
    double clock_ = 0.0;
    std::vector<FrameRecord> frames_;
    std::optional<standin::Canvas> keptCanvas_;
    std::size_t keptCanvasFrame_ = 0;
    std::vector<std::string> configMessages_;
    bool readingConfig_ = false;
};

// The commands of the host's own console that a settings-panel button may run.
std::vector<std::string> hostConsoleCommands();

// The summary as the program prints it.
void printSummary(const Summary& summary, std::ostream& out);

// Splits a console line into words; a word in double quotes may hold blanks.
std::vector<std::string> splitWords(std::string_view line);

}  // namespace floorlock_host
