#pragma once

// The codes keyPressed and keyReleased receive. A key that types a character arrives as that character's code
// (Unicode), once, keypad digits and operators included; every other key as one of these.
enum ofKeyCode {
    OF_KEY_BACKSPACE = 8,
    OF_KEY_TAB = 9,
    OF_KEY_RETURN = 13,  // Enter and keypad Enter
    OF_KEY_ESC = 27,
    OF_KEY_DEL = 127,
    OF_KEY_F1 = 257,     // F1 to F25 are 257 to 281
    OF_KEY_LEFT = 356,
    OF_KEY_UP = 357,
    OF_KEY_RIGHT = 358,
    OF_KEY_DOWN = 359,
    OF_KEY_PAGE_UP = 360,
    OF_KEY_PAGE_DOWN = 361,
    OF_KEY_HOME = 362,
    OF_KEY_END = 363,
    OF_KEY_INSERT = 364,
    OF_KEY_CAPS_LOCK = 370,
    OF_KEY_SCROLL_LOCK = 371,
    OF_KEY_NUM_LOCK = 372,
    OF_KEY_PRINT_SCREEN = 373,
    OF_KEY_PAUSE = 374,
    OF_KEY_MENU = 375,
    OF_KEY_CONTROL = 0x200,  // a modifier alone: its family, plus 1 for the left key, 2 for the right one
    OF_KEY_ALT = 0x300,
    OF_KEY_SHIFT = 0x400,
    OF_KEY_SUPER = 0x1000,
    OF_KEY_UNKNOWN = 0x2000,  // a key the window system names but we don't, e.g. a media key
};

// The code of a GLFW key that types no character, or -1 for one that does (its character arrives separately).
int ofKeyCodeOfGlfwKey(int glfwKey);
