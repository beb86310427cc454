import type { EnglishDictionary } from './en';
import type { Overrides } from './types';
import { petScreensEs } from './pet-screens/es';

// Spanish is never shown as a whole; its texts arrive with the screens that have them.
export const es: Overrides<EnglishDictionary> = {
  ui: {
    assistantTutorial: {
      assistantTutorial: 'Tutorial del asistente',
      skip: 'Omitir',
      gotIt: 'Entendido',
      doubleTapShiftOrDoubleClickMe: 'Pulsa Shift dos veces o haz doble clic en mí',
      askValue: 'Preguntar a {targetPetName}',
      practiceAsk: 'Práctica de Ask',
      thinking: 'Pensando...',
      presetPracticeQuestion: 'Pregunta de práctica',
      askAnything: 'Pregunta lo que quieras...',
      submitPracticeQuestion: 'Enviar pregunta de práctica',
    },
  },
  assistantUpdate: {
    tutorialHeading: '¡Mira lo que {petSex|{boy:él,girl:ella,*:elle}} puede hacer!',
    tutorialEnterHint: 'Pulsa Intro para preguntar',
    tutorialOpenHint: 'Pulsa para abrir la guía',
    tutorialQuestion: '¡Hazme una guía de viaje de 5 días por Copenhague con lugares junto al mar!',
    tutorialComplete: '¡Eso es todo! Pulsa Shift dos veces cuando necesites una patita.',
    guideIntro: '¡Te preparé una pequeña guía! 🌊',
    guideTitle: '5 días en Copenhague',
    guideSummary: 'Un itinerario tranquilo con lugares junto al mar, cafés acogedores y sitios por explorar.',
    openGuide: 'Abrir guía',
    guideType: 'Guía de viaje',
    guideRoute: 'Una ruta de norte a sur que empieza en el centro y avanza poco a poco hacia la costa.',
    guideDay: 'DÍA {day:number}',
    guideNext: 'Siguiente',
    day1Title: 'Bienvenida a Copenhague',
    day1Places: 'Nyhavn · Crucero por los canales · Ofelia Plads · Reffen',
    day1Description: 'Recorre el colorido puerto, da un paseo en barco y cena junto al agua.',
    day2Title: 'Diseño y lugares de la ciudad',
    day2Places: 'Amalienborg · Designmuseum · La Sirenita · Langelinie',
    day2Description: 'Descubre el diseño danés, visita el palacio real y pasea por el paseo marítimo.',
    day3Title: 'Playas y pueblo costero',
    day3Places: 'Amager Strandpark · Baños de mar de Kastrup · Dragør',
    day3Description: 'Pasa la mañana junto al mar y luego explora un encantador pueblo pesquero.',
    day4Title: 'Castillos y arte',
    day4Places: 'Castillo de Kronborg · Helsingør · Museo Louisiana',
    day4Description: 'Visita un castillo histórico y un precioso museo de arte junto a la costa.',
    day5Title: 'Un último día en la ciudad',
    day5Places: 'Castillo de Rosenborg · DAC · Islands Brygge (opcional) · Tivoli',
    day5Description: 'Explora el centro y termina tu viaje con una tarde en Tivoli.',
  },
  product: {
    tutorial: {
      reminderInput: 'Recuérdame estirarme en 1 segundo.',
    },
    wellness: {
      firstAppearance: '{name} tiene un pequeño ritual\nCuando necesites una pausa, {name} te acompaña. Síguele un momento y luego vuelve a tu día.',
    },
  },
  messages: {
    assistantTutorial: {
      couldnTFinishPleaseClickGotIt: 'No se pudo terminar. Pulsa Entendido para reintentar.',
    },
  },
  documentFeedback: {
    assistantVideoDecodeFailed: 'No se pudo reproducir el vídeo.',
  },
  app: {
    deviceAccess: {
      locationTool: 'Permitir que el asistente vea la ubicación aproximada de este ordenador',
      locationToolHint: 'Solo una posición aproximada, de alrededor de un kilómetro, y solo cuando el asistente la pide. Desactivado hasta que lo actives.',
      locationToolFailed: 'No se pudo cambiar si el asistente puede ver la ubicación de este ordenador.',
    },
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
  petScreens: petScreensEs,
};
