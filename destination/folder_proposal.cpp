// The proposal in the order the user expects: the stored folder, else the
// default under Program Files when it exists, else the home folder. A value
// too long to read whole is never cut into a different folder.
#include "destination/folder_proposal.h"

#include "common/bounded_text.h"
#include "common/product_formats.h"
#include "common/text_sizes.h"
#include "destination/path_text.h"

int proposeFolder(const ProposalSeam& seam, const char* groupName, char* folder, size_t size) {
  const bool defaultExists = formatText(folder, size, product_format::kDefaultFolder, groupName) &&
                             seam.folderExists(folder, seam.context);
  if (!defaultExists) {
    char homeDrive[kPathBufferSize];
    char homePath[kPathBufferSize];
    const int driveState =
        seam.readVariable("HOMEDRIVE", homeDrive, sizeof homeDrive, seam.context);
    const int pathState = seam.readVariable("HOMEPATH", homePath, sizeof homePath, seam.context);
    // A home folder too long to hold is no proposal at all; the user is asked.
    if (driveState < 0 || pathState < 0 ||
        !proposeHomeFolder(folder, size, driveState > 0 ? homeDrive : nullptr,
                           pathState > 0 ? homePath : nullptr, groupName)) {
      folder[0] = '\0';
    }
  }
  const int storedFits = seam.readStored(folder, size, seam.context);
  normalizeSeparators(folder);
  return storedFits;
}
