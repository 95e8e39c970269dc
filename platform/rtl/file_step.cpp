/*
 * Maps each step of the file routines to a short lower-case phrase saying what was being done,
 * with a plain switch that keeps no state.
 */
#include "file_step.h"

// The result points to a string literal, so it stays valid for the whole run and the caller must
// not free it.
const char* StepWords(FileStep step) {
    switch (step) {
    case FileStep::CheckPath: return "checking the path";
    case FileStep::CreateTemp: return "creating a temporary file in the folder";
    // These four steps share one phrase, so the words alone do not tell which of them was meant.
    case FileStep::KeepAccess:
    case FileStep::KeepOwner:
    case FileStep::OtherOwner:
    case FileStep::SetOwner: return "keeping the file's owner and access";
    case FileStep::Write:
    case FileStep::ShortWrite: return "writing";
    case FileStep::Flush: return "flushing to disk";
    case FileStep::DropCache: return "dropping the system's cached copy before reading it back";
    case FileStep::ReadBack: return "reading the copy back";
    case FileStep::Close: return "closing";
    case FileStep::Replace: return "replacing the file";
    case FileStep::MoveIntoPlace: return "moving the file into place";
    case FileStep::Restore: return "putting the old file back";
    case FileStep::FlushReplaced: return "flushing the replaced file to disk";
    case FileStep::RemoveBackup: return "removing the backup";
    case FileStep::SyncFolder: return "flushing the folder to disk";
    case FileStep::Cleanup: return "removing the temporary file";
    case FileStep::SaveDialog: return "opening the save dialog";
    case FileStep::Download: return "handing the copy to the browser's downloads";
    case FileStep::Read: return "reading";
    }
    // Reached only by a value that matches no case, so the result is never null.
    return "";
}
