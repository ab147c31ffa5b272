// The pet's place on bare Xvfb (no window manager).
import { desktopCases } from './desktop_cases.mjs';

desktopCases('bare');
