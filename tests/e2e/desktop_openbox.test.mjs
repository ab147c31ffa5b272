// The pet's place on openbox without a compositor (the shaped layered window).
import { desktopCases } from './desktop_cases.mjs';

desktopCases('openbox');
