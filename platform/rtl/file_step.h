#pragma once
// The steps of writing a file whole (SafeReplace) and of reading one, in one list
// for every platform: the words a message names a failed step with, and the
// points where the tests' fault seam (fault_seam.h) can make a step fail or end
// the process. A step only some platforms take says which.

enum class FileStep {
    CheckPath,      // looking at the target path
    CreateTemp,     // the exclusive create of the temporary file
    KeepAccess,     // giving it the owner, group, mode, ACL and attributes of the file it replaces
    KeepOwner,      // (Windows) giving the copy the owner of the file it replaces, where the two differ
    OtherOwner,     // (Windows, seam only) whether the old file's owner differs from the copy's: a nonzero
                    // answer takes it for another user's (Wine shows every file as the user's own)
    SetOwner,       // (Windows) giving the copy another user as its owner, the right to restore files turned on
    Write,          // one write call
    ShortWrite,     // (seam only) one write call moves only part of what it was given (any nonzero answer)
    Flush,          // fsync / FlushFileBuffers of the temporary file
    DropCache,      // (POSIX) dropping the copy's cached pages, so that the read-back comes from the device
    ReadBack,       // one read of the written copy before it takes its place; a hook may change the copy here
    Close,          // closing the temporary file
    Replace,        // the copy takes the old file's place: rename / ReplaceFileW
    MoveIntoPlace,  // a new file: the copy moved in, never over a file that appeared meanwhile
    Restore,        // (Windows) moving the old file back from its backup name after a half-done replace
    FlushReplaced,  // (Windows) FlushFileBuffers of the replaced file under its own name
    RemoveBackup,   // (Windows) deleting the backup of the old file once the new one is in
    SyncFolder,     // fsync / FlushFileBuffers of the folder after the new entry is in
    Cleanup,        // removing the temporary file after a failure
    SaveDialog,     // (page) the browser's save dialog
    Download,       // (page) handing the copy to the browser's downloads
    Read,           // one FileRead call (the Open action's input); a hook may change the file here
};

// "writing", "flushing to disk" ...: how a message names the step.
const char* StepWords(FileStep step);
