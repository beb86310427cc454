import type { EnglishDictionary } from './en';
import type { Overrides } from './types';
import { petScreensEs } from './pet-screens/es';

// Spanish is never shown; its texts arrive with the screens that have them.
export const es: Overrides<EnglishDictionary> = {
  app: {
    wellness: {
      close: 'Terminar la pausa',
      countdownLabel: 'Tiempo restante de esta pausa',
      events: {
        stretch: { title: 'Estírate conmigo', description: 'Gira los hombros y estírate hacia arriba. Tu espalda te lo agradecerá.' },
        'co-breathe': { title: 'Respiremos juntos', description: 'Inspira despacio, aguanta un momento y suelta todo el aire.' },
        'drink-water': { title: 'Pausa para beber agua', description: 'Sírvete un vaso de agua y bebe unos sorbos conmigo.' },
      },
    },
  },
  screensaver: {
    close: 'Cerrar el salvapantallas',
    clockLabel: 'Tiempo restante del salvapantallas',
  },
  product: {
    wellness: {
      firstAppearance: '{name} tiene un pequeño ritual\nCuando necesites una pausa, {name} te acompaña. Síguele un momento y luego vuelve a tu día.',
    },
  },
  petScreens: petScreensEs,
};
