/* Places break, continue and case labels outside any loop or switch. */
int main(void) { break; continue; case 1: default: return 0; }
