/*
 * Gathers the whole listing in one string, files first and then settings, prints it, and only then
 * reports the files' problems, which decide the exit status.
 */
#include "app/config_command.h"

#include <string>

#include "app/exit_status.h"
#include "app/shell_output.h"
#include "runtime/halt.h"
#include "runtime/settings.h"

namespace quill {

int ConfigFromShell(const CommandLine&) {
    const Configuration& config = CurrentConfiguration();
    std::string text;
    // A value from the environment may hold anything.
    auto line = [&text](const std::string& shown) { text += WithoutControls(shown) + "\n"; };
    for (const ConfigurationFile& file : config.Files) line("# " + file.Path + (file.Found ? ": read" : ": not there"));
    if (config.Files.empty()) line("# no configuration file: neither HOME nor XDG_CONFIG_HOME is set");
    for (const std::string& name : SettingNames()) {
        const SettingValue value = LookUpSetting(name);
        // An unset name becomes a line starting with #, so it can't be taken for a setting with an
        // empty value, which prints as NAME= and its source.
        if (!value.Value)
            line("# " + name + " is not set: " + FindSettingRow(name)->Meaning);
        else
            line(name + "=" + *value.Value + "  # " + value.Where());
    }
    // A failed write returns here, before any file problem is told.
    if (!PrintOut(text)) return ExitStatus::BbsFile;
    bool good = true;
    for (const ConfigurationFile& file : config.Files)
        for (const ConfigurationProblem& problem : file.Problems) {
            // No early return: every problem is told, and one is enough for status 1.
            ReportProblem(file.Told(problem));
            good = false;
        }
    return good ? ExitStatus::Success : ExitStatus::BbsFile;
}

}  // namespace quill
