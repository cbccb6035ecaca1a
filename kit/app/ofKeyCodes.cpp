// The key codes of keys that type no character, from GLFW's key names.
#include "app/ofKeyCodes.h"

#include <GLFW/glfw3.h>

// Function keys are worked out by offset, keys that type are turned away with -1, and the rest are
// looked up one by one.
int ofKeyCodeOfGlfwKey(int glfwKey) {
    // GLFW numbers F1 to F25 in a row, as the codes here do: F5 is 4 past F1, so it gives 257 + 4
    // = 261.
    if (glfwKey >= GLFW_KEY_F1 && glfwKey <= GLFW_KEY_F25) return OF_KEY_F1 + (glfwKey - GLFW_KEY_F1);
    // Keys that type characters: the printable range, and the keypad's digits and operators.
    if ((glfwKey >= GLFW_KEY_SPACE && glfwKey <= GLFW_KEY_WORLD_2) ||
        (glfwKey >= GLFW_KEY_KP_0 && glfwKey <= GLFW_KEY_KP_ADD) || glfwKey == GLFW_KEY_KP_EQUAL) {
        // Keypad Enter lies between keypad add and keypad equal in GLFW's numbering, so equal is
        // tested by itself and Enter goes on to the switch.
        return -1;
    }
    switch (glfwKey) {
        case GLFW_KEY_ESCAPE: return OF_KEY_ESC;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER: return OF_KEY_RETURN;
        case GLFW_KEY_TAB: return OF_KEY_TAB;
        case GLFW_KEY_BACKSPACE: return OF_KEY_BACKSPACE;
        case GLFW_KEY_DELETE: return OF_KEY_DEL;
        case GLFW_KEY_INSERT: return OF_KEY_INSERT;
        case GLFW_KEY_RIGHT: return OF_KEY_RIGHT;
        case GLFW_KEY_LEFT: return OF_KEY_LEFT;
        case GLFW_KEY_DOWN: return OF_KEY_DOWN;
        case GLFW_KEY_UP: return OF_KEY_UP;
        case GLFW_KEY_PAGE_UP: return OF_KEY_PAGE_UP;
        case GLFW_KEY_PAGE_DOWN: return OF_KEY_PAGE_DOWN;
        case GLFW_KEY_HOME: return OF_KEY_HOME;
        case GLFW_KEY_END: return OF_KEY_END;
        case GLFW_KEY_CAPS_LOCK: return OF_KEY_CAPS_LOCK;
        case GLFW_KEY_SCROLL_LOCK: return OF_KEY_SCROLL_LOCK;
        case GLFW_KEY_NUM_LOCK: return OF_KEY_NUM_LOCK;
        case GLFW_KEY_PRINT_SCREEN: return OF_KEY_PRINT_SCREEN;
        case GLFW_KEY_PAUSE: return OF_KEY_PAUSE;
        case GLFW_KEY_MENU: return OF_KEY_MENU;
        // Left and right stay distinct within a family: left shift is 0x401 and right shift 0x402.
        case GLFW_KEY_LEFT_SHIFT: return OF_KEY_SHIFT + 1;
        case GLFW_KEY_RIGHT_SHIFT: return OF_KEY_SHIFT + 2;
        case GLFW_KEY_LEFT_CONTROL: return OF_KEY_CONTROL + 1;
        case GLFW_KEY_RIGHT_CONTROL: return OF_KEY_CONTROL + 2;
        case GLFW_KEY_LEFT_ALT: return OF_KEY_ALT + 1;
        case GLFW_KEY_RIGHT_ALT: return OF_KEY_ALT + 2;
        case GLFW_KEY_LEFT_SUPER: return OF_KEY_SUPER + 1;
        case GLFW_KEY_RIGHT_SUPER: return OF_KEY_SUPER + 2;
        // GLFW's own unknown key, which is -1, also ends here and becomes 0x2000, so it is not
        // mistaken for a key that types.
        default: return OF_KEY_UNKNOWN;
    }
}
