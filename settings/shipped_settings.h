// The shipped values of the settings block, for the two places that need them
// as constants: the block's definition and shipped_settings_bytes().
#pragma once

#define KADRIX_SHIPPED_SETTINGS                                                                                        \
    1, 1,                                   /* local_prefix_no, long_prefix_no */                                      \
        '0', '9', '5', 0, 0, 0, 0, 0, 0, 0, /* local_code */                                                           \
        '8', 'W', 0, 0, 0, 0, 0, 0, 0, 0,   /* long_dial_prefix */                                                     \
        2, 0, 8, 1, 1, 'Z', 0               /* baud_index .. toggles */
