// The installed file-system table and its selection.
#include "mvfile.h"

namespace Morva {

const FileSystemOps PlainFileSystemOps = MV_FILE_OPS_TABLE(Plain);
const FileSystemOps ArchiveFileSystemOps = MV_FILE_OPS_TABLE(Archive);
// Constant-initialised, so it is usable before any code runs.
FileSystemOps FileOps = MV_FILE_OPS_TABLE(Archive);
int ArchiveDisabled;

int InitializeFileAccess() { return LogPlaceholder(L"InitializeFileAccess"); }
int EndFileAccess() { return 0; }

int InstallFileSystemOps() {
    FileOps = ArchiveDisabled == 1 ? PlainFileSystemOps : ArchiveFileSystemOps;
    return 0;
}

} // namespace Morva
