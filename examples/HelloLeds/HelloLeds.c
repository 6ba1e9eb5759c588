// Purpose: Says hello on the serial line and lights the module's four LEDs one after another.
/*
 * The first program to try. The serial line is the module's way to talk to
 * a terminal: _SendString232 sends a text, _Crlf232 ends the line and the
 * _Send232... functions send numbers.
 *
 * Output bits 8 to 11 drive the green, yellow, second yellow and red LEDs.
 * The LEDs are active low: a cleared bit lights its LED. _SetOutput changes
 * only the bits of its mask. In Drovin the serial text appears on the
 * console and the LEDs as a line in which "!" is a lit LED and "-" a dark one.
 */

#define LED_GREEN   0x100
#define LED_YELLOW  0x200
#define LED_YELLOW2 0x400
#define LED_RED     0x800
#define ALL_LEDS    (LED_GREEN | LED_YELLOW | LED_YELLOW2 | LED_RED)

char greeting[] = "Hello from the Pelmora module!";

unsigned leds[] = { LED_GREEN, LED_YELLOW, LED_YELLOW2, LED_RED };

/* Lights the LEDs in lit and darkens the others. */
void ShowLeds(unsigned lit)
{
    _SetOutput(ALL_LEDS, ALL_LEDS & ~lit);
}

int main(void)
{
    unsigned i;
    unsigned lit = 0;

    _SendString232(greeting);
    _Crlf232();

    ShowLeds(0);
    for (i = 0; i < 4; i++) {
        lit |= leds[i];
        ShowLeds(lit);
        _Send232D16(i + 1);
        _Crlf232();
        _DelayMilliSecs(250);
    }
    ShowLeds(0);
    return 0;
}
