#pragma once
// What the file dialogs decide without showing anything: the filter in Qt's
// form, the folder shown first, which names the system can take, and the
// show-again loop for a rejected name. QtUi puts a QFileDialog behind it.

#include "UiServices.h"

#include <QString>
#include <functional>
#include <optional>

namespace FileDialogLogic {

enum class Kind { Open, Save };

// "Log-files|*.log" -> "Log-files (*.log)"; several pairs become several
// filters, and ";" between patterns becomes a blank.
QString QtNameFilter(const QString &filter);

// The state's start folder, or the program's own folder when none is set;
// the user's documents folder when that folder cannot be written.
QString StartFolder(const QString &initDir);

// Whether a file can be created in the folder.
bool CanWriteIn(const QString &folder);

// A name the system can create or open as a file: no NUL character, not a
// folder, not longer than a file name may be, inside a folder that exists.
bool IsUsableName(const QString &path);

// An accepted choice: usable, and for Open an existing file.
bool IsAcceptableChoice(const QString &path, Kind kind);

// Shows the dialog with a proposed name; the chosen path, or nothing on Cancel.
using ShowFn = std::function<QCoro::Task<std::optional<QString>>(const QString &proposal)>;

// Clears an unusable proposal, shows the dialog again with an empty name
// after an unusable choice, and fills state.fileName only after OK.
QCoro::Task<bool> Run(FileDialogState &state, Kind kind, ShowFn show);

} // namespace FileDialogLogic
