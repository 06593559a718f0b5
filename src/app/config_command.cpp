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
    for (const ConfigurationFile& file : config.Files)
        text += "# " + file.Path + (file.Found ? ": read" : ": not there") + "\n";
    if (config.Files.empty()) text += "# no configuration file: neither HOME nor XDG_CONFIG_HOME is set\n";
    for (const std::string& name : SettingNames()) {
        const SettingValue value = LookUpSetting(name);
        const SettingRow* row = FindSettingRow(name);
        if (!value.Value)
            text += "# " + name + " is not set: " + row->Meaning + "\n";
        else
            text += name + "=" + *value.Value + "  # " + value.Where() + "\n";
    }
    // A value from the environment may hold anything.
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        shown += WithoutControls(text.substr(at, end - at)) + "\n";
        at = end + 1;
    }
    if (!PrintOut(shown)) return ExitStatus::BbsFile;
    bool good = true;
    for (const ConfigurationFile& file : config.Files)
        for (const ConfigurationProblem& problem : file.Problems) {
            ReportProblem(file.Told(problem));
            good = false;
        }
    return good ? ExitStatus::Success : ExitStatus::BbsFile;
}

}  // namespace quill
