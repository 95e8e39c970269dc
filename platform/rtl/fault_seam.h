#pragma once
// A seam for tests of the file routines: a test can make one step of the safe
// replace fail with a real error code of the system, or end the process
// between two steps. The program never sets it.

enum class FileStep {
    CheckPath,   // looking at the target path
    CreateTemp,  // the exclusive create of the temporary file
    KeepAccess,  // giving it the owner, group, mode, ACL and attributes of the file it replaces
    Write,       // one write call
    ShortWrite,  // one write call moves only part of what it was given (any nonzero answer)
    Flush,       // fsync / FlushFileBuffers of the temporary file
    Close,       // closing the temporary file
    Replace,     // rename / ReplaceFileW / MoveFileExW
    SyncFolder,  // fsync / FlushFileBuffers of the folder after the new entry is in
    Cleanup,     // removing the temporary file after a failure
    Read,        // one FileRead call (the Open action's input); a hook may change the file here
    Restore,     // (Windows) moving the old file back from its backup name after a half-done replace
    RemoveBackup,  // (Windows) deleting the backup of the old file once the new one is in
    ReadBack,      // one read of the written copy before it takes its place; a hook may change the copy here
    KeepOwner,     // (Windows) giving the copy the owner of the file it replaces, where the two differ
    FlushReplaced,  // (Windows) FlushFileBuffers of the replaced file under its own name
    OtherOwner,     // (Windows) whether the old file's owner differs from the copy's: a nonzero answer takes
                    // it for another user's (Wine shows every file as the user's own)
    SetOwner,       // (Windows) giving the copy another user as its owner, the right to restore files turned on
    DropCache,      // (POSIX) dropping the copy's cached pages, so that the read-back comes from the device
};

// Asked before each step: 0 lets the step run; anything else is the error code
// (errno on POSIX, a Win32 error code on Windows) the step then fails with.
using FaultHook = int (*)(FileStep step);
void SetFaultHook(FaultHook hook);

// What the hook says of the step (0 when no hook is set); each platform's
// fault_point.h gives it to its file routines as that platform's error code.
int FaultCode(FileStep step);
