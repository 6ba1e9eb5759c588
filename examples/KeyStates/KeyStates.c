// Purpose: Reads the module's keys and runs a small state machine: A arms, B starts and pauses, C resets, D stops.
/*
 * Input bits 0 to 3 are the module's keys A, B, C and D. The inputs are
 * active low: a key held down reads as a cleared bit. The program looks at
 * the keys every 50 ms, acts only when a key goes down (not while it stays
 * down), and shows its state on the serial line and on the LEDs.
 *
 * In Drovin the keys are the letters A to D typed on the keyboard; from a
 * file or a pipe each line is one look at the keys. The program ends when D
 * is pressed or after 200 looks.
 */

#define KEY_A 0x1
#define KEY_B 0x2
#define KEY_C 0x4
#define KEY_D 0x8
#define ALL_KEYS (KEY_A | KEY_B | KEY_C | KEY_D)

#define LED_GREEN  0x100
#define LED_YELLOW 0x200
#define LED_RED    0x800
#define ALL_LEDS   0xF00

enum State { IDLE, ARMED, RUNNING, PAUSED, STOPPED };

char *stateNames[] = { "idle", "armed", "running", "paused", "stopped" };
unsigned stateLeds[] = { 0, LED_YELLOW, LED_GREEN, LED_GREEN | LED_YELLOW, LED_RED };

/* The keys that are down now (a set bit for each). */
unsigned KeysDown(void)
{
    return ~_GetInputStrong(ALL_KEYS) & ALL_KEYS;
}

/* The state that a key press leads to; the same state when the key means nothing there. */
enum State NextState(enum State state, unsigned key)
{
    if (key == KEY_D)
        return STOPPED;
    if (key == KEY_C)
        return IDLE;
    switch (state) {
    case IDLE:
        return key == KEY_A ? ARMED : IDLE;
    case ARMED:
        return key == KEY_B ? RUNNING : ARMED;
    case RUNNING:
        return key == KEY_B ? PAUSED : RUNNING;
    case PAUSED:
        return key == KEY_B ? RUNNING : PAUSED;
    }
    return state;
}

void ShowState(enum State state)
{
    _SetOutput(ALL_LEDS, ALL_LEDS & ~stateLeds[state]);
    _SendString232("state: ");
    _SendString232(stateNames[state]);
    _Crlf232();
}

int main(void)
{
    enum State state = IDLE;
    unsigned before = 0;
    unsigned looks;

    ShowState(state);
    for (looks = 0; looks < 200 && state != STOPPED; looks++) {
        unsigned now = KeysDown();
        unsigned pressed = now & ~before;
        unsigned key;
        before = now;
        for (key = KEY_A; key <= KEY_D; key <<= 1) {
            if (pressed & key) {
                enum State next = NextState(state, key);
                if (next != state) {
                    state = next;
                    ShowState(state);
                }
            }
        }
        _DelayMilliSecs(50);
    }
    return 0;
}
