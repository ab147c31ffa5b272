// The pet's place on openbox with picom (composited).
import { desktopCases } from './desktop_cases.mjs';

desktopCases('openbox+picom');
