// The texts the installation sends to Program Manager, and those the
// uninstaller sends to take the product off again. Needs no Win32, so it is
// tested natively; a text that could end a field early or add a command is
// refused here, never sent.
#pragma once
#include <cstddef>

#include "common/install_paths.h"
#include "common/product_config.h"

inline constexpr int kFirstGroupCommand = 1;
inline constexpr int kLastGroupCommand = 6;     // 1..6: the product group, always sent
inline constexpr int kFirstStartupCommand = 7;  // 7..10: the Startup group, on Yes
inline constexpr int kLastStartupCommand = 10;

// Formats command number (1..10) into buf. Returns 1, or 0 (buf then holds ""
// and the command must not be sent) when number is out of range, the text
// does not fit buf, a name it carries (groupName, displayName) is empty or
// holds " [ ] or a control character, the arguments after the quoted path of
// startupCommand hold any of those or ( ) , or a path it quotes is empty or
// holds a double quote or a control character. A name that holds ( ) or ,
// is sent in double quotes; any other goes bare, as written.
int formatProgmanCommand(int number, const ProductConfig& config, const InstallPaths& paths,
                         char* buf, size_t size);

// The texts the uninstaller sends to take the product off the shell again.
inline constexpr int kFirstRemovalCommand = 1;
inline constexpr int kLastGroupRemovalCommand = 1;     // 1: the product group
inline constexpr int kFirstStartupRemovalCommand = 2;  // 2..3: its Startup item
inline constexpr int kLastRemovalCommand = 3;

// Formats removal command number (1 "[DeleteGroup(groupName)]", 2
// "[ShowGroup(Startup,5)]", which makes Startup the group the next command
// acts on, 3 "[DeleteItem(groupName)]") into buf, groupName quoted as
// formatProgmanCommand quotes it. Returns 1, or 0 (buf then holds "") when
// number is out of range, the text does not fit buf or groupName may not be
// sent, as for formatProgmanCommand.
int formatRemovalCommand(int number, const ProductConfig& config, char* buf, size_t size);
